/*
 * Extracts a PE image's fixed file version by walking its headers and resource tree with
 * bounds-checked little-endian reads. parsePeFileVersion checks the MZ and PE signatures and finds
 * the resource data directory in the optional header. It lists the sections whose raw data lies in
 * the buffer and maps the resource RVA to a file range with rvaToOffset. It then descends three
 * directory levels with findEntry and subdirectory (type, first name, first language) to a data
 * entry, maps that data's RVA the same way, and hands the range to fixedInfo. Any out-of-range
 * read or mismatch gives an empty result.
 */
#include "sim/host/pe_version.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace hbx::sim {

namespace {

// The RT_VERSION resource type id, looked up among the id entries of the root resource directory.
constexpr std::uint32_t kRtVersion = 16;
// The value the dwSignature field of VS_FIXEDFILEINFO must hold.
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Size of VS_FIXEDFILEINFO, thirteen 32-bit fields. Both wValueLength and the room left inside
// wLength must cover it.
constexpr std::size_t kFixedFileInfoBytes = 52;
constexpr std::size_t kSectionHeaderBytes = 40;
constexpr std::size_t kResourceDirectoryBytes = 16;
constexpr std::size_t kResourceEntryBytes = 8;
constexpr std::size_t kResourceDataEntryBytes = 16;
// In a directory entry's name this bit marks a string name rather than an id; in its offset it
// marks a subdirectory rather than a data entry.
constexpr std::uint32_t kHighBit = 0x80000000u;

// Little-endian reads that refuse any range outside the bytes.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool fits(std::size_t offset, std::size_t length) const {
    // Compares length with the room left after offset, so offset + length is never formed and
    // cannot wrap. With 10 bytes, offset 8 and length 4, the check fails because 4 > 2.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> u16(std::size_t offset) const {
    if (!fits(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::optional<std::uint32_t> u32(std::size_t offset) const {
    if (!fits(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[offset]) | (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t rawSize = 0;
};

// The file range [offset, offset + length) of `length` bytes at `rva`, when a
// section holds all of them in its raw data.
std::optional<std::size_t> rvaToOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t length) {
  for (const Section& s : sections) {
    if (rva < s.virtualAddress) continue;
    // Kept 64-bit so delta + length cannot wrap. A section at RVA 0x1000 with 0x200 raw bytes maps
    // rva 0x1100 with length 0x80 to rawOffset + 0x100, while length 0x180 fails because 0x280 >
    // 0x200. Only raw data counts, and the first section that fits wins.
    const std::uint64_t delta = rva - s.virtualAddress;
    if (delta + length > s.rawSize) continue;
    return static_cast<std::size_t>(s.rawOffset + delta);
  }
  return std::nullopt;
}

// The OffsetToData of the first id entry of a resource directory (at
// `dirOffset` within the resource section) that matches `wantedId`, or of
// the first entry of any kind when `wantedId` is empty.
std::optional<std::uint32_t> findEntry(const Reader& r, std::size_t sectionStart, std::size_t sectionSize,
                                       std::uint32_t dirOffset, std::optional<std::uint32_t> wantedId) {
  if (dirOffset > sectionSize || kResourceDirectoryBytes > sectionSize - dirOffset) return std::nullopt;
  const std::size_t dir = sectionStart + dirOffset;
  // NumberOfNamedEntries and NumberOfIdEntries. Named entries come first in the table, so an id
  // search steps past them.
  const auto named = r.u16(dir + 12);
  const auto ids = r.u16(dir + 14);
  if (!named || !ids) return std::nullopt;
  const std::size_t count = static_cast<std::size_t>(*named) + *ids;
  // The whole entry table must lie inside the section.
  if (count * kResourceEntryBytes > sectionSize - dirOffset - kResourceDirectoryBytes) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = dir + kResourceDirectoryBytes + i * kResourceEntryBytes;
    const auto name = r.u32(entry);
    const auto target = r.u32(entry + 4);
    if (!name || !target) return std::nullopt;
    if (wantedId && ((*name & kHighBit) != 0 || *name != *wantedId)) continue;
    // Entry offsets are relative to the start of the resource section, which is why callers pass
    // them back as dirOffset.
    return *target;
  }
  return std::nullopt;
}

// Follows one level down: the entry must point at a subdirectory.
std::optional<std::uint32_t> subdirectory(std::optional<std::uint32_t> target) {
  // Rejects a leaf (high bit clear) where a directory is required, and strips the flag to leave
  // the offset.
  if (!target || (*target & kHighBit) == 0) return std::nullopt;
  return *target & ~kHighBit;
}

std::optional<PeFileVersion> fixedInfo(const Reader& r, std::size_t offset, std::uint32_t size) {
  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding
  // to 32 bits, then VS_FIXEDFILEINFO.
  constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
  const auto length = r.u16(offset);
  const auto valueLength = r.u16(offset + 2);
  // wLength may not exceed the resource data size, and wValueLength must cover the fixed info.
  if (!length || !valueLength || *length > size || *valueLength < kFixedFileInfoBytes) return std::nullopt;
  std::size_t pos = offset + 6;
  for (char16_t c : kKey) {
    const auto unit = r.u16(pos);
    if (!unit || *unit != c) return std::nullopt;
    pos += 2;
  }
  const auto terminator = r.u16(pos);
  if (!terminator || *terminator != 0) return std::nullopt;
  pos += 2;
  // Rounds up relative to the block start. The key starts at +6, its 15 UTF-16 units end at +36,
  // the terminator ends at +38, and alignment moves the position to +40.
  pos = offset + ((pos - offset + 3) & ~std::size_t{3});
  if (pos + kFixedFileInfoBytes > offset + *length) return std::nullopt;
  const auto signature = r.u32(pos);
  // dwFileVersionMS and dwFileVersionLS follow dwSignature and dwStrucVersion.
  const auto ms = r.u32(pos + 8);
  const auto ls = r.u32(pos + 12);
  if (!signature || !ms || !ls || *signature != kFixedFileInfoSignature) return std::nullopt;
  return PeFileVersion{*ms, *ls};
}

}  // namespace

std::optional<PeFileVersion> parsePeFileVersion(std::span<const std::uint8_t> image) {
  const Reader r(image);
  if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  // e_lfanew, the offset of the PE signature.
  const auto peOffset = r.u32(0x3C);
  // The 24 bytes cover the 4-byte signature and the 20-byte file header, so the signature bytes
  // below can be indexed directly.
  if (!peOffset || !r.fits(*peOffset, 24)) return std::nullopt;
  const std::size_t pe = *peOffset;
  if (image[pe] != 'P' || image[pe + 1] != 'E' || image[pe + 2] != 0 || image[pe + 3] != 0) return std::nullopt;
  const auto sectionCount = r.u16(pe + 6);
  const auto optionalSize = r.u16(pe + 20);
  if (!sectionCount || !optionalSize) return std::nullopt;
  const std::size_t optional = pe + 24;
  const auto magic = r.u16(optional);
  if (!magic) return std::nullopt;
  // PE32 and PE32+ place the data directories differently.
  std::size_t countField = 0;
  // NumberOfRvaAndSizes sits at 92 in PE32 and at 108 in PE32+, whose 64-bit fields and missing
  // BaseOfData shift it.
  if (*magic == 0x10B) countField = 92;
  else if (*magic == 0x20B) countField = 108;
  else return std::nullopt;
  const auto directoryCount = r.u32(optional + countField);
  // The resource directory is entry 2, so at least three entries are required.
  if (!directoryCount || *directoryCount < 3) return std::nullopt;
  // Data directories are 8 bytes each and follow the count; this skips the export and import
  // entries.
  const std::size_t resourceDirectory = optional + countField + 4 + 2 * 8;
  if (resourceDirectory + 8 > optional + *optionalSize) return std::nullopt;
  const auto resourceRva = r.u32(resourceDirectory);
  const auto resourceSize = r.u32(resourceDirectory + 4);
  if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0) return std::nullopt;

  std::vector<Section> sections;
  const std::size_t table = optional + *optionalSize;
  for (std::size_t i = 0; i < *sectionCount; ++i) {
    const std::size_t header = table + i * kSectionHeaderBytes;
    // A header past the end fails the whole parse, unlike a section whose raw data alone is out of
    // range.
    if (!r.fits(header, kSectionHeaderBytes)) return std::nullopt;
    // Safe to dereference because fits covered all 40 header bytes. VirtualAddress is at 12,
    // VirtualSize at 8, PointerToRawData at 20 and SizeOfRawData at 16.
    Section s{*r.u32(header + 12), *r.u32(header + 8), *r.u32(header + 20), *r.u32(header + 16)};
    if (!r.fits(s.rawOffset, s.rawSize)) continue;  // raw data past the end of the file
    sections.push_back(s);
  }

  // The resource section as one range of the file.
  const auto resourceStart = rvaToOffset(sections, *resourceRva, *resourceSize);
  // The whole resource directory must lie within one section's raw data.
  if (!resourceStart) return std::nullopt;
  const std::size_t start = *resourceStart;
  const std::size_t size = *resourceSize;

  // Type RT_VERSION, then its first name, then its first language.
  const auto names = subdirectory(findEntry(r, start, size, 0, kRtVersion));
  if (!names) return std::nullopt;
  const auto languages = subdirectory(findEntry(r, start, size, *names, std::nullopt));
  if (!languages) return std::nullopt;
  const auto dataEntry = findEntry(r, start, size, *languages, std::nullopt);
  // The third level must be a data entry, not another directory.
  if (!dataEntry || (*dataEntry & kHighBit) != 0) return std::nullopt;
  if (*dataEntry > size || kResourceDataEntryBytes > size - *dataEntry) return std::nullopt;
  // IMAGE_RESOURCE_DATA_ENTRY holds the data's RVA, then its size.
  const auto dataRva = r.u32(start + *dataEntry);
  const auto dataSize = r.u32(start + *dataEntry + 4);
  if (!dataRva || !dataSize) return std::nullopt;
  const auto data = rvaToOffset(sections, *dataRva, *dataSize);
  if (!data) return std::nullopt;
  return fixedInfo(r, *data, *dataSize);
}

std::optional<PeFileVersion> readPeFileVersion(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses stop this from parsing as a function declaration. The whole file is read
  // into memory before parsing.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parsePeFileVersion(bytes);
}

}  // namespace hbx::sim
