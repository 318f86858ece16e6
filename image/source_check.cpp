/*
 * Classifies a firmware source first by its path, then by its content. The name picks
 * configuration image, firmware code or neither. checkSource then walks the rules of that kind in
 * a fixed order and stops at the first failure, recording a verdict and the result code the caller
 * reports. Name handling folds only ASCII letters, so other characters compare exactly.
 */
#include "image/source_check.h"

#include <cwctype>

namespace hbx::image {

namespace {

wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool equalsIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::wstring fileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

SourceCheck withResult(SourceCheck check, SourceVerdict verdict, std::uint8_t result) {
  check.verdict = verdict;
  check.result = result;
  return check;
}

}  // namespace

// A path of four characters or fewer is returned whole, so ".bin" on its own counts as the
// extension.
std::wstring extensionOf(const std::wstring& path) { return path.size() <= 4 ? path : path.substr(path.size() - 4); }

SourceKind sourceKindOf(const std::wstring& path) {
  if (!equalsIgnoringCase(extensionOf(path), L".bin")) return SourceKind::None;
  std::wstring name = fileNameOf(path);
  for (wchar_t& c : name) c = lowerAscii(c);
  // Folders are ignored: "C:\CONFIG\HUB.BIN" is Firmware, since only "hub.bin" is searched.
  return name.find(L"config") != std::wstring::npos ? SourceKind::Configuration : SourceKind::Firmware;
}

std::optional<std::wstring> versionInName(const std::wstring& path) {
  std::wstring name = fileNameOf(path);
  // Underscores go before the extension is cut, so "fw_120621_00_00_00.bin" becomes
  // "fw120621000000" and yields "120621000000".
  std::erase(name, L'_');
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  if (name.size() < 12) return std::nullopt;
  name.erase(0, name.size() - 12);
  for (wchar_t c : name)
    if (!std::iswxdigit(c)) return std::nullopt;
  return name;
}

std::size_t versionOffsetOf(SourceKind kind) {
  return kind == SourceKind::Configuration ? kVersionInImage : kVersionInCode;
}

SourceCheck checkSource(SourceKind kind, std::span<const std::uint8_t> content) {
  SourceCheck check;
  if (kind == SourceKind::None) return check;
  // The firmware length limit is tested before any version read, so an oversized file reports
  // TooLong even without version bytes.
  if (kind == SourceKind::Firmware && content.size() > kFirmwareFileMax)
    return withResult(check, SourceVerdict::TooLong, kFirmwareTooLong);

  check.version = versionBytesAt(content, versionOffsetOf(kind));
  if (!check.version) return withResult(check, SourceVerdict::TooShort, kNotASource);
  check.majorType = majorTypeOf((*check.version)[kTypeByteIndex]);
  // The major type uses bits 6-4, so values 4 to 7 can reach this test.
  if (check.majorType > 3) return withResult(check, SourceVerdict::BadMajorType, kNotASource);

  if (kind == SourceKind::Configuration) {
    // Only types 1 and 2 have a required size; types 0 and 3 pass at any size.
    const bool wrongSize = (check.majorType == 1 && content.size() != kImageSizeMajorType1) ||
                           (check.majorType == 2 && content.size() != kImageSizeMajorType2);
    if (wrongSize) return withResult(check, SourceVerdict::WrongImageSize, kWrongImageSize);
    // Reading the version at 0x302 already proved the content holds more than 256 bytes, which
    // first<kConfigTableSize> needs.
    if (!bConfigTableSealed(content.first<kConfigTableSize>()))
      return withResult(check, SourceVerdict::BadTable, kNotASource);
    check.areaFault = firmwareAreaFault(content.subspan(kFirmwareAreaOffset), check.majorType);
  } else if (content.size() < kFirmwareLengthMin) {
    // The staged length is the file's: a hub boots nothing shorter.
    check.areaFault = AreaFault::Length;
  }
  // Written to a hub, such a source would leave it without firmware it boots.
  if (check.areaFault != AreaFault::None) return withResult(check, SourceVerdict::NotBootable, kNotASource);
  return withResult(check, SourceVerdict::Accepted, check.majorType);
}

}  // namespace hbx::image
