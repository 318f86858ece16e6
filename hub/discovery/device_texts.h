#pragma once
// The texts of one device's descriptor as discovery reads them over the port
// the device sits on. The walk filters and records a hub by them; nothing
// keeps them once that port is done.
#include <string>

namespace hbx {

struct DeviceTexts {
  // The numbers as four lower-case hexadecimal digits, high byte first
  // (bcdUSB 3.0 gives "0300").
  std::wstring strbcdUSB;
  std::wstring strVID;
  std::wstring strPID;
  std::wstring strBcdDevice;
  // The strings as the device gives them; empty when not read.
  std::wstring strIManufacture;
  std::wstring strIProduct;
  std::wstring strISerialNumber;
};

}  // namespace hbx
