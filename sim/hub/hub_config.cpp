/*
 * Builds, reads and writes the simulated hub bench: default benches made from a small family
 * table, the "hubs" JSON section parsed into HubConfig values, that configuration written back as
 * JSON, and synthetic flash images. parseHubSection sends each device through parseHub, which
 * hands sub-objects to parseConnection, parseFaults and versionValue. Each of these throws
 * BenchFieldError with the JSON path of the bad field, and the single catch at the top turns it
 * into the load's error string. toJson writes registers, ids and versions as the same hex and
 * 12-digit text that the parser accepts. makeImage lays out a configuration table followed by the
 * firmware area from makeFirmwareArea.
 */
#include "sim/hub/hub_config.h"

#include <numeric>

#include "base/log/format.h"
#include "hub/device/filter_protocol.h"
#include "sim/bench/bench_fields.h"
#include "sim/hub/spi_flash.h"

namespace hbx::sim::hub {

using nlohmann::json;

namespace {

// A row of kFamilies: the family's display name, the three code bytes copied into familyCode, and
// a chip type that is shifted into the upper nibble of chipRevision and of version byte 3.
struct FamilyName {
  const char* name;
  std::array<std::uint8_t, 3> code;
  std::uint8_t chipType;
};

constexpr std::array<FamilyName, 4> kFamilies{{
    {"HBX763x", {7, 6, 3}, 0},
    {"HBX863x", {8, 6, 3}, 1},
    {"HBX773x", {7, 7, 3}, 2},
    {"HBX963x", {9, 6, 3}, 3},
}};

HubConfig defaultHub(int number, const FamilyName& family) {
  HubConfig hub;
  hub.name = "hub" + std::to_string(number);
  hub.familyCode = family.code;
  // Chip type in bits 4 and up with revision 1 in the low nibble, so chip type 2 gives 0x21 and
  // chipType() reads 2 back from bits 6-4.
  hub.chipRevision = static_cast<std::uint8_t>((family.chipType << 4) | 0x01);
  hub.romVersion = {0x00, 0x00, 0x00, static_cast<std::uint8_t>(family.chipType << 4), 0x00, 0x00};
  hub.serial = L"HBX0000" + std::to_wstring(number);
  hub.product = wformat(L"%S Hub", family.name);
  // Each hub takes two consecutive device numbers so no two hubs share a name: hub1 gets USBPDO-12
  // for usb3 and USBPDO-13 for usb2.
  const int pdo = 10 + 2 * number;
  hub.usb3 = ConnectionConfig{static_cast<std::uint16_t>(0x0630 + number), 0x0300,
                              L"\\Device\\USBPDO-" + std::to_wstring(pdo)};
  hub.usb2 = ConnectionConfig{static_cast<std::uint16_t>(0x0620 + number), 0x0210,
                              L"\\Device\\USBPDO-" + std::to_wstring(pdo + 1)};
  // Hub1 of chip type 2 gets bytes 25 01 15 25 01 01, i.e. "250115250101"; byte 3 holds the chip
  // type in its high nibble and 5 in its low nibble, and the last byte is the hub number.
  hub.firmwareVersion = std::array<std::uint8_t, 6>{
      0x25, 0x01, 0x15, static_cast<std::uint8_t>((family.chipType << 4) | 5), 0x01, static_cast<std::uint8_t>(number)};
  return hub;
}

std::array<std::uint8_t, 6> versionValue(const json& v, const std::string& where) {
  // The length check runs before any slicing, so substr never reads past the end; "0102030405ff"
  // is parsed as six two-digit pairs giving {1, 2, 3, 4, 5, 0xFF}.
  if (!v.is_string() || v.get<std::string>().size() != 12) throw BenchFieldError{where, "expected 12 hex digits"};
  const std::string text = v.get<std::string>();
  std::array<std::uint8_t, 6> out{};
  for (std::size_t i = 0; i < 6; ++i) out[i] = static_cast<std::uint8_t>(hexValue(text.substr(2 * i, 2), where, 2));
  return out;
}

ConnectionConfig parseConnection(const json& v, const std::string& where) {
  // pid and pdo are required, while bcdUSB may be left out and keeps the struct default 0x0300;
  // the pdo text is limited to 126 characters and must not be empty.
  checkKeys(v, where, {"pid", "bcdUSB", "pdo"});
  ConnectionConfig c;
  if (!v.contains("pid") || !v.contains("pdo")) throw BenchFieldError{where, "needs pid and pdo"};
  c.pid = static_cast<std::uint16_t>(hexValue(v["pid"], where + "/pid", 4));
  if (v.contains("bcdUSB")) c.bcdUSB = static_cast<std::uint16_t>(hexValue(v["bcdUSB"], where + "/bcdUSB", 4));
  c.pdoName = textValue(v["pdo"], where + "/pdo", 126);
  if (c.pdoName.empty()) throw BenchFieldError{where + "/pdo", "empty"};
  return c;
}

FaultConfig parseFaults(const json& v, const std::string& where) {
  checkKeys(
      v, where,
      {"immediateError", "completionError", "failFromRequest", "failCount", "openError", "eraseNeverFinishes",
       "powerLossAfterRequest", "legacyRegistersOnly", "tornAtRequest", "badEraseAtRequest", "shortReplyAtRequest",
       "stuckAtRequest", "powerLossAt", "failAt", "flipBitAtOffset", "killAt", "renameAt"});
  FaultConfig f;
  // The full 32-bit range, so error codes and counts accept any value, including 0xFFFFFFFF, which
  // the header gives for failCount as "all requests fail".
  const std::uint32_t any = 0xFFFFFFFFu;
  if (v.contains("immediateError"))
    f.immediateError = numberValue(v["immediateError"], where + "/immediateError", 0, any);
  if (v.contains("completionError"))
    f.completionError = numberValue(v["completionError"], where + "/completionError", 0, any);
  if (v.contains("failFromRequest"))
    f.failFromRequest = numberValue(v["failFromRequest"], where + "/failFromRequest", 0, any);
  if (v.contains("failCount")) f.failCount = numberValue(v["failCount"], where + "/failCount", 0, any);
  if (v.contains("openError")) f.openError = numberValue(v["openError"], where + "/openError", 0, any);
  if (v.contains("eraseNeverFinishes"))
    f.eraseNeverFinishes = boolValue(v["eraseNeverFinishes"], where + "/eraseNeverFinishes");
  if (v.contains("powerLossAfterRequest")) {
    f.powerLossAfterRequest = numberValue(v["powerLossAfterRequest"], where + "/powerLossAfterRequest", 0, any);
  }
  if (v.contains("legacyRegistersOnly"))
    f.legacyRegistersOnly = boolValue(v["legacyRegistersOnly"], where + "/legacyRegistersOnly");
  // Pairs each key with the FaultAim it fills, so every aim is parsed by parseFaultAim and any
  // error carries that key's own path.
  for (auto [name, aim] :
       {std::pair{"tornAtRequest", &f.tornAtRequest}, std::pair{"badEraseAtRequest", &f.badEraseAtRequest},
        std::pair{"shortReplyAtRequest", &f.shortReplyAtRequest}, std::pair{"stuckAtRequest", &f.stuckAtRequest},
        std::pair{"powerLossAt", &f.powerLossAt}, std::pair{"failAt", &f.failAt}, std::pair{"killAt", &f.killAt}}) {
    if (v.contains(name)) *aim = parseFaultAim(v[name], where + "/" + name);
  }
  if (v.contains("renameAt")) {
    const json& r = v["renameAt"];
    const std::string at = where + "/renameAt";
    checkKeys(r, at, {"at", "from", "to"});
    // All three keys must be present, and from and to must be non-empty strings; an unknown key is
    // passed to checkKeys first.
    if (!r.contains("at") || !r.contains("from") || !r.contains("to"))
      throw BenchFieldError{at, "needs at, from and to"};
    f.renameAt = parseFaultAim(r["at"], at + "/at");
    for (auto [name, path] : {std::pair{"from", &f.renameFrom}, std::pair{"to", &f.renameTo}}) {
      if (!r[name].is_string() || r[name].get<std::string>().empty())
        throw BenchFieldError{at + "/" + name, "expected a path"};
      *path = r[name].get<std::string>();
    }
  }
  if (v.contains("flipBitAtOffset")) {
    // Bounded to the last byte of the simulated flash, so the flipped bit always falls inside
    // SpiFlash.
    f.flipBitAtOffset = numberValue(v["flipBitAtOffset"], where + "/flipBitAtOffset", 0, SpiFlash::kSize - 1);
  }
  return f;
}

HubConfig parseHub(const json& v, const std::string& where) {
  checkKeys(v, where,
            {"name", "family",    "familyCode",    "chipRevision",      "usbStatus", "romVersion", "firmwareVersion",
             "vid",  "bcdDevice", "manufacturer",  "manufacturerIndex", "product",   "serial",     "stringDescriptors",
             "usb3", "usb2",      "requestMicros", "eraseMs",           "offBusMs",  "faults"});
  HubConfig hub;
  // The name is required and must be non-empty; '/', '\\' and '.' are then refused because the
  // name is checked as a file name.
  if (!v.contains("name") || !v["name"].is_string() || v["name"].get<std::string>().empty()) {
    throw BenchFieldError{where + "/name", "every hub needs a name"};
  }
  hub.name = v["name"].get<std::string>();
  if (hub.name.find_first_of("/\\.") != std::string::npos) throw BenchFieldError{where + "/name", "not a file name"};
  // A parsed hub starts with blank flash; only a non-null firmwareVersion key below gives it
  // firmware.
  hub.firmwareVersion.reset();
  if (v.contains("family")) {
    const std::string family = v["family"].is_string() ? v["family"].get<std::string>() : "";
    const FamilyName* found = nullptr;
    // A non-string family becomes the empty string, which matches no row and ends in "unknown
    // family"; if rows repeated, the last match would be kept.
    for (const auto& f : kFamilies) found = family == f.name ? &f : found;
    if (found == nullptr) throw BenchFieldError{where + "/family", "unknown family"};
    hub.familyCode = found->code;
    hub.chipRevision = static_cast<std::uint8_t>((found->chipType << 4) | 0x01);
  }
  // Parsed after family, so an explicit familyCode replaces the family's code while the
  // chipRevision taken from family stays unless chipRevision is also given.
  if (v.contains("familyCode")) {
    const json& code = v["familyCode"];
    if (!code.is_array() || code.size() != 3) throw BenchFieldError{where + "/familyCode", "expected three numbers"};
    for (std::size_t i = 0; i < 3; ++i) {
      hub.familyCode[i] = static_cast<std::uint8_t>(numberValue(code[i], where + "/familyCode", 0, 255));
    }
  }
  if (v.contains("chipRevision"))
    hub.chipRevision = static_cast<std::uint8_t>(hexValue(v["chipRevision"], where + "/chipRevision", 2));
  if (v.contains("usbStatus"))
    hub.usbStatus = static_cast<std::uint8_t>(hexValue(v["usbStatus"], where + "/usbStatus", 2));
  if (v.contains("romVersion")) hub.romVersion = versionValue(v["romVersion"], where + "/romVersion");
  if (v.contains("firmwareVersion") && !v["firmwareVersion"].is_null()) {
    hub.firmwareVersion = versionValue(v["firmwareVersion"], where + "/firmwareVersion");
  }
  if (v.contains("vid")) hub.vid = static_cast<std::uint16_t>(hexValue(v["vid"], where + "/vid", 4));
  if (v.contains("bcdDevice"))
    hub.bcdDevice = static_cast<std::uint16_t>(hexValue(v["bcdDevice"], where + "/bcdDevice", 4));
  if (v.contains("manufacturer"))
    hub.manufacturer = textValue(v["manufacturer"], where + "/manufacturer", kMaxStringChars);
  if (v.contains("manufacturerIndex")) {
    // The range 0 to 2 is checked first and then 0 is refused, so only 1 or 2 is accepted.
    hub.manufacturerIndex =
        static_cast<std::uint8_t>(numberValue(v["manufacturerIndex"], where + "/manufacturerIndex", 0, 2));
    if (hub.manufacturerIndex == 0) throw BenchFieldError{where + "/manufacturerIndex", "expected 1 or 2"};
  }
  if (v.contains("product")) hub.product = textValue(v["product"], where + "/product", kMaxStringChars);
  if (v.contains("serial")) hub.serial = textValue(v["serial"], where + "/serial", kMaxStringChars);
  if (v.contains("stringDescriptors"))
    hub.rawStrings = parseRawStrings(v["stringDescriptors"], where + "/stringDescriptors");
  if (v.contains("usb3")) hub.usb3 = parseConnection(v["usb3"], where + "/usb3");
  if (v.contains("usb2")) hub.usb2 = parseConnection(v["usb2"], where + "/usb2");
  // Checked only once both connections are parsed: a hub may have either or both, but not neither.
  if (!hub.usb3 && !hub.usb2) throw BenchFieldError{where, "a hub needs usb3 or usb2"};
  if (v.contains("requestMicros"))
    hub.requestMicros = numberValue(v["requestMicros"], where + "/requestMicros", 0, 10'000'000);
  if (v.contains("eraseMs")) hub.eraseMs = numberValue(v["eraseMs"], where + "/eraseMs", 0, 600'000);
  if (v.contains("offBusMs")) hub.offBusMs = numberValue(v["offBusMs"], where + "/offBusMs", 0, 600'000);
  if (v.contains("faults")) hub.faults = parseFaults(v["faults"], where + "/faults");
  return hub;
}

// Zero-padded lowercase hex of a fixed width: hex(0x21, 2) gives "21" and hex(0x2E8B, 4) gives
// "2e8b".
std::string hex(std::uint32_t value, int digits) { return nformat("%0*x", digits, value); }

std::string versionText(const std::array<std::uint8_t, 6>& v) {
  std::string text;
  for (std::uint8_t b : v) text += hex(b, 2);
  return text;
}

}  // namespace

// Fills the bench built here: the driver is not installed, hub0 to hub2 use kFamilies[2], and hub3
// uses kFamilies[3].
HubBenchConfig defaultHubBench() {
  // A fresh computer: the filter driver comes with the program's first run.
  HubBenchConfig bench;
  bench.driverInstalled = false;
  const FamilyName& target = kFamilies[2];  // HBX773x, the carried image's chip type
  for (int number = 0; number < 3; ++number) bench.hubs.push_back(defaultHub(number, target));
  bench.hubs.push_back(defaultHub(3, kFamilies[3]));
  return bench;
}

// Numbers hubs in table order, so hub n belongs to kFamilies[n]; driverInstalled keeps its default
// of true.
HubBenchConfig oneHubPerFamilyBench() {
  HubBenchConfig bench;
  int number = 0;
  for (const auto& family : kFamilies) bench.hubs.push_back(defaultHub(number++, family));
  return bench;
}

HubBenchLoad parseHubSection(const json& section) {
  // A missing section is not an error: the default bench comes back with an empty error string.
  if (section.is_null()) return {defaultHubBench(), {}};
  try {
    checkKeys(section, "hubs", {"driverInstalled", "devices"});
    HubBenchConfig bench;
    if (section.contains("driverInstalled"))
      bench.driverInstalled = boolValue(section["driverInstalled"], "hubs/driverInstalled");
    if (section.contains("devices")) {
      const json& devices = section["devices"];
      if (!devices.is_array()) throw BenchFieldError{"hubs/devices", "expected a list"};
      for (std::size_t i = 0; i < devices.size(); ++i) {
        bench.hubs.push_back(parseHub(devices[i], "hubs/devices/" + std::to_string(i)));
        // Each new hub is compared with every earlier one, and the error names the later index.
        for (std::size_t j = 0; j + 1 < bench.hubs.size(); ++j) {
          if (bench.hubs[j].name == bench.hubs.back().name)
            throw BenchFieldError{"hubs/devices/" + std::to_string(i) + "/name", "used twice"};
        }
      }
    }
    return {bench, {}};
  } catch (const BenchFieldError& e) {
    // Errors from any depth arrive here already prefixed with their JSON path; json::exception
    // from a wrong-typed value gets only the "hubs" prefix.
    return {std::nullopt, e.where + ": " + e.what};
  } catch (const json::exception& e) {
    return {std::nullopt, std::string("hubs: ") + e.what()};
  }
}

json toJson(const HubBenchConfig& bench) {
  json devices = json::array();
  for (const HubConfig& hub : bench.hubs) {
    json h;
    h["name"] = hub.name;
    h["familyCode"] = {hub.familyCode[0], hub.familyCode[1], hub.familyCode[2]};
    h["chipRevision"] = hex(hub.chipRevision, 2);
    h["usbStatus"] = hex(hub.usbStatus, 2);
    h["romVersion"] = versionText(hub.romVersion);
    // An absent firmware becomes JSON null, which parseHub reads back as blank flash.
    h["firmwareVersion"] = hub.firmwareVersion ? json(versionText(*hub.firmwareVersion)) : json(nullptr);
    h["vid"] = hex(hub.vid, 4);
    h["bcdDevice"] = hex(hub.bcdDevice, 4);
    h["manufacturer"] = toUtf8(hub.manufacturer);
    h["manufacturerIndex"] = hub.manufacturerIndex;
    h["product"] = toUtf8(hub.product);
    h["serial"] = toUtf8(hub.serial);
    // The stringDescriptors key is left out when it would be empty, so the output carries no empty
    // descriptor list.
    if (!toJson(hub.rawStrings).empty()) h["stringDescriptors"] = toJson(hub.rawStrings);
    // A connection that is absent writes no key at all, matching the parser's rule that usb3 and
    // usb2 are optional one at a time.
    for (const auto& [key, connection] : {std::pair{"usb3", hub.usb3}, std::pair{"usb2", hub.usb2}}) {
      if (connection) {
        h[key] = {{"pid", hex(connection->pid, 4)},
                  {"bcdUSB", hex(connection->bcdUSB, 4)},
                  {"pdo", toUtf8(connection->pdoName)}};
      }
    }
    h["requestMicros"] = hub.requestMicros;
    h["eraseMs"] = hub.eraseMs;
    h["offBusMs"] = hub.offBusMs;
    devices.push_back(h);
  }
  return json{{"driverInstalled", bench.driverInstalled}, {"devices", devices}};
}

// The area is length bytes of code plus four: a 2-byte little-endian length (only the low 16
// bits), the code, the chip marker and a checksum. With length 0x5000 it is 0x5004 bytes long and
// starts 00 50.
std::vector<std::uint8_t> makeFirmwareArea(const std::array<std::uint8_t, 6>& version, std::uint32_t length) {
  // Length, code, chip marker, checksum.
  std::vector<std::uint8_t> area(length + 4);
  area[0] = static_cast<std::uint8_t>(length);
  area[1] = static_cast<std::uint8_t>(length >> 8);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    // Filler code follows the pattern i*7+13 modulo 256, except the six bytes at
    // kVersionOffsetInCode, which carry the version.
    std::uint8_t b = static_cast<std::uint8_t>(i * 7 + 13);
    if (i >= filter::kVersionOffsetInCode && i < filter::kVersionOffsetInCode + 6)
      b = version[i - filter::kVersionOffsetInCode];
    area[2 + i] = b;
    sum += b;
  }
  // The marker follows from version byte 3, which holds the chip type in its high nibble.
  area[2 + length] = filter::chipMarkerFor(version[3]);
  // The checksum is the low byte of the sum of the code bytes only, without the length bytes or
  // the marker.
  area[3 + length] = static_cast<std::uint8_t>(sum);
  return area;
}

std::vector<std::uint8_t> makeImage(const std::array<std::uint8_t, 6>& version, std::uint32_t length) {
  std::vector<std::uint8_t> image(filter::kConfigTableSize, 0xFF);
  // Table bytes 4 to 0x3F hold their own index, and bytes 0 to 3 and the rest of the table stay
  // 0xFF.
  for (std::uint32_t i = 4; i < 0x40; ++i) image[i] = static_cast<std::uint8_t>(i);
  image[0xFE] = filter::chipMarkerFor(version[3]);
  // The low byte of the sum of bytes 4 to 0xFE, which includes the marker just written, so the
  // marker must be set before this line.
  image[0xFF] = static_cast<std::uint8_t>(std::accumulate(image.begin() + 4, image.begin() + 0xFF, 0u));
  const auto area = makeFirmwareArea(version, length);
  image.insert(image.end(), area.begin(), area.end());
  // After the area is appended, the rest up to the image size is padded with 0xFF, the erased
  // value.
  image.resize(filter::kImageSize, 0xFF);
  return image;
}

}  // namespace hbx::sim::hub
