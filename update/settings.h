#pragma once
// The values of the settings file "HBX763xFWUpg.ini", one field per key under
// the key's own name; numbers hold the low byte of their decimal value. Ini
// reads them from the file; the run receives a copy in its RunOptions.
#include <cstdint>
#include <string>

namespace hbx {

struct Settings {
  // [fun_item]
  std::uint8_t force_disable_fwupdate = 0;
  // [chk_item]
  std::uint8_t check_fw_version = 0;
  std::uint8_t check_chip_type = 0;
  std::uint8_t check_U3_only = 0;
  std::uint8_t check_U2_only = 0;
  std::uint8_t check_product_string = 0;
  std::uint8_t check_manufacture_string = 0;
  std::uint8_t check_vid = 0;
  std::uint8_t check_pid = 0;
  std::uint8_t check_part_of_fw_version = 0;
  std::uint8_t check_bounding_option = 0;
  std::uint8_t check_minor_byte_of_chip_type_BiggerThen = 0;
  std::uint8_t EnableRelinkToRomCode = 0;
  std::uint8_t EnableRelinkAfterFWUpg = 0;
  // [chk_value]
  std::wstring fw_version;
  std::wstring chip_type;
  std::wstring minor_byte_of_chip_type;
  std::wstring manufacture_string;
  std::wstring product_string;
  std::wstring vid;
  std::wstring pid;
  std::wstring part_of_fw_version;
  std::wstring bounding_option1;
  std::wstring bounding_option2;
  std::uint8_t start_address_of_part_of_fw_version = 0;
  std::uint8_t part_of_fw_version_length = 0;
  std::wstring minor_byte_of_chip_type_BiggerThen;
  // [regEdit]
  std::uint8_t reg_edit_enable = 0;
  std::wstring reg_edit_subkey;
  std::wstring reg_edit_keyname;
  std::wstring reg_edit_type;
  std::wstring reg_edit_value;
};

}  // namespace hbx
