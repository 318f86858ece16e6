// SetupAPI: present device interfaces, device registry properties and the
// class installer's property change.
#include "win32/windows_sdk.h"
#include <setupapi.h>

#include <cstring>

#include "win32/win32_handles.h"
#include "win32/win32_host.h"

namespace hbx::win32 {
namespace {

// Copies the platform GUID field by field into the Windows GUID layout, with the eight trailing
// bytes copied as one block.
GUID toGuid(const platform::Guid& g) {
  GUID out{};
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  std::memcpy(out.Data4, g.data4, sizeof(out.Data4));
  return out;
}

HDEVINFO toList(platform::OsHandle list) { return reinterpret_cast<HDEVINFO>(list); }

// The property and class-install calls take the SP_DEVINFO_DATA that the same
// list handed out: look the device up in that list by its DevInst.
bool deviceOf(platform::OsHandle list, const platform::DeviceInfoData& device, SP_DEVINFO_DATA& data,
              std::uint32_t& error) {
  // Walks the list from index 0 until an entry's DevInst matches. cbSize is reset before each
  // SetupDiEnumDeviceInfo call, because the struct is cleared on every pass.
  for (DWORD i = 0;; ++i) {
    data = SP_DEVINFO_DATA{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInfo(toList(list), i, &data)) {
      error = GetLastError();
      // A device that is not in the list: what Windows answers for a DevInst
      // it does not know.
      if (error == ERROR_NO_MORE_ITEMS) error = ERROR_NO_SUCH_DEVINST;
      return false;
    }
    // On a match, data holds the list's own SP_DEVINFO_DATA, ready for the property and
    // class-installer calls.
    if (data.DevInst == device.devInst) return true;
  }
}

// getClassDevs builds a device list, and enumDeviceInterface walks it by index. The property and
// class-install calls find a device in that same list by DevInst, and destroyList frees it.
class Win32SetupApi final : public platform::SetupApiPort {
 public:
  platform::OsHandle getClassDevs(const platform::Guid& interfaceClass) override {
    const GUID guid = toGuid(interfaceClass);
    HDEVINFO list = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // The list holds only present devices that expose the interface class. Failure gives
    // kInvalidHandle.
    if (list == INVALID_HANDLE_VALUE) return platform::kInvalidHandle;
    return reinterpret_cast<platform::OsHandle>(list);
  }

  bool enumDeviceInterface(platform::OsHandle list, const platform::Guid& interfaceClass, std::uint32_t index,
                           platform::DeviceInterfaceInfo& info) override {
    const GUID guid = toGuid(interfaceClass);
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    // false means the enumeration failed at this index, so callers stop there. A true return
    // without detailOk reports its failure in info.error instead.
    if (!SetupDiEnumDeviceInterfaces(toList(list), nullptr, &guid, index, &interfaceData)) return false;

    info = platform::DeviceInterfaceInfo{};
    DWORD required = 0;
    // This first call passes no buffer and is used only to set required to the bytes the detail
    // structure needs.
    SetupDiGetDeviceInterfaceDetailW(toList(list), &interfaceData, nullptr, 0, &required, nullptr);
    // A required size smaller than the fixed structure means the size query gave nothing usable.
    // The interface is still reported, with the error.
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
      info.error = GetLastError();
      return true;
    }
    // DWORD-aligned storage for the variable-length detail structure.
    std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // cbSize is the fixed structure's size, not the size allocated, as this variable-length
    // SetupAPI type requires.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    if (!SetupDiGetDeviceInterfaceDetailW(toList(list), &interfaceData, detail, required, nullptr, &device)) {
      info.error = GetLastError();
      return true;
    }
    info.detailOk = true;
    // DevicePath is a null-terminated wide string inside storage, so it is copied before storage
    // is freed.
    info.devicePath = detail->DevicePath;
    // Only DevInst is kept. deviceOf later recovers the full SP_DEVINFO_DATA from the same list.
    info.device.devInst = device.DevInst;
    return true;
  }

  platform::PropertyValue deviceRegistryProperty(platform::OsHandle list, const platform::DeviceInfoData& device,
                                                 std::uint32_t property, std::uint32_t bufferBytes) override {
    platform::PropertyValue value;
    SP_DEVINFO_DATA data{};
    if (!deviceOf(list, device, data, value.error)) return value;
    // When bufferBytes is zero, one byte is still allocated so data() is non-null, but zero is
    // passed as the size. The call then fails, and its error and regType are returned.
    std::vector<std::uint8_t> buffer(bufferBytes ? bufferBytes : 1);
    DWORD type = 0;
    DWORD required = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(toList(list), &data, property, &type, buffer.data(), bufferBytes,
                                           &required)) {
      value.error = GetLastError();
      // regType is passed back even when the call fails.
      value.regType = type;
      return value;
    }
    value.ok = true;
    value.regType = type;
    // The bytes are trimmed to required, capped at bufferBytes. For example, a 256-byte buffer
    // holding a 40-byte property keeps 40 bytes.
    buffer.resize(required <= bufferBytes ? required : bufferBytes);
    value.bytes = std::move(buffer);
    return value;
  }

  bool setPropChangeParams(platform::OsHandle list, const platform::DeviceInfoData& device, std::uint32_t stateChange,
                           std::uint32_t scope, std::uint32_t hwProfile, std::uint32_t& error) override {
    SP_DEVINFO_DATA data{};
    if (!deviceOf(list, device, data, error)) return false;
    SP_PROPCHANGE_PARAMS params{};
    // The header names DIF_PROPERTYCHANGE and the full structure size is passed, so the list
    // stores stateChange, scope and hwProfile for this device.
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = stateChange;
    params.Scope = scope;
    params.HwProfile = hwProfile;
    if (!SetupDiSetClassInstallParamsW(toList(list), &data, &params.ClassInstallHeader, sizeof(params))) {
      error = GetLastError();
      return false;
    }
    error = 0;
    return true;
  }

  bool callClassInstallerPropChange(platform::OsHandle list, const platform::DeviceInfoData& device,
                                    std::uint32_t& error) override {
    SP_DEVINFO_DATA data{};
    if (!deviceOf(list, device, data, error)) return false;
    // This runs the property change that setPropChangeParams stored for this device, so that call
    // must come first on the same list.
    if (!SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, toList(list), &data)) {
      error = GetLastError();
      return false;
    }
    error = 0;
    return true;
  }

  void destroyList(platform::OsHandle list) override {
    // Both sentinel values are ignored, so a list from a failed getClassDevs can be passed here.
    if (list != platform::kInvalidHandle && list != platform::kNullHandle) SetupDiDestroyDeviceInfoList(toList(list));
  }
};

}  // namespace

// One function-local static instance serves every caller.
platform::SetupApiPort& setupApiPort() {
  static Win32SetupApi port;
  return port;
}

}  // namespace hbx::win32
