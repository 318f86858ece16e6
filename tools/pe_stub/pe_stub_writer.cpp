/*
 * Builds in memory a 1024-byte PE32 image whose one ".rsrc" section lies at file offset 0x200 and
 * RVA 0x1000, optionally holding a resource tree that leads to one version block; writePeStub
 * saves that buffer. Writer stores little-endian fields into the zero-filled vector, so every
 * field left unwritten stays zero. The headers are written first, then the resource data.
 * PeStubImage receives the file offset of each structure, and the version offsets stay 0 when the
 * resource is left out.
 */
#include "tools/pe_stub/pe_stub_writer.h"

#include <fstream>
#include <string_view>

namespace hbx::tools {

namespace {

// Header layout: the PE header sits at 0x40. The optional header follows the 4-byte signature and
// the 20-byte COFF header, at 88, and the section table is at 88 + 224 = 312. Its one 40-byte
// entry ends at 352, inside the first 0x200 bytes.
constexpr std::size_t kPeHeader = 0x40;
constexpr std::size_t kOptionalHeader = kPeHeader + 4 + 20;
constexpr std::size_t kOptionalHeaderBytes = 0xE0;
constexpr std::size_t kSectionTable = kOptionalHeader + kOptionalHeaderBytes;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kResourceRva = 0x1000;
constexpr std::uint32_t kSubdirectory = 0x80000000u;

// Resource tree: root (type 16) -> name 1 -> language 0x409 -> data entry.
constexpr std::uint32_t kTypeDirectory = 24;
// These are section-relative offsets. Each single-entry directory is 16 header bytes plus one
// 8-byte entry, which puts the directories at 0, 24 and 48 and the 16-byte data entry at 72.
constexpr std::uint32_t kLanguageDirectory = 48;
constexpr std::uint32_t kDataEntry = 72;
constexpr std::uint32_t kVersionInfo = 88;
// The key is "VS_VERSION_INFO" in UTF-16 plus its terminator, 16 × 2 = 32 bytes. 6 + 32 = 38 is
// padded to 40 so the fixed info starts 4-aligned, giving 92 bytes in all.
constexpr std::uint32_t kVersionInfoBytes = 6 + 32 + 2 + 52;  // header, key, padding, fixed info

std::uint32_t alignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // operator[] does not check bounds, so at + 1 (at + 3 for u32) must lie inside the vector.
  void u16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::size_t at, std::uint32_t v) {
    u16(at, static_cast<std::uint16_t>(v));
    u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  void text(std::size_t at, std::string_view ascii) {
    for (std::size_t i = 0; i < ascii.size(); ++i) bytes_[at + i] = static_cast<std::uint8_t>(ascii[i]);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// One IMAGE_RESOURCE_DIRECTORY with a single id entry.
void directory(Writer& w, std::size_t at, std::uint32_t id, std::uint32_t target) {
  w.u16(at + 14, 1);  // NumberOfIdEntries
  w.u32(at + 16, id);
  w.u32(at + 20, target);
}

}  // namespace

PeStubImage makePeStub(const PeStubOptions& options) {
  // Without the version resource the section holds only an empty 16-byte root directory. With it,
  // the section needs 88 + 92 = 180 bytes, which rawBytes pads to 512.
  const std::uint32_t resourceBytes = options.withVersionResource ? kVersionInfo + kVersionInfoBytes : 16;
  const std::uint32_t rawBytes = alignUp(resourceBytes, kFileAlignment);

  PeStubImage image;
  image.bytes.assign(kFileAlignment + rawBytes, 0);
  Writer w(image.bytes);

  // DOS header: only the signature and the offset of the PE header matter.
  w.text(0, "MZ");
  w.u32(0x3C, kPeHeader);

  // PE signature and COFF header: i386, one section, executable 32-bit image.
  w.text(kPeHeader, std::string_view("PE\0\0", 4));
  w.u16(kPeHeader + 4, 0x014C);
  w.u16(kPeHeader + 6, 1);
  w.u16(kPeHeader + 20, kOptionalHeaderBytes);
  w.u16(kPeHeader + 22, 0x0102);

  // Optional header (PE32).
  const std::size_t o = kOptionalHeader;
  w.u16(o + 0, 0x10B);
  w.u32(o + 8, rawBytes);       // SizeOfInitializedData
  w.u32(o + 20, kResourceRva);  // BaseOfCode
  w.u32(o + 24, kResourceRva);  // BaseOfData
  w.u32(o + 28, 0x10000);       // ImageBase
  w.u32(o + 32, kSectionAlignment);
  w.u32(o + 36, kFileAlignment);
  w.u16(o + 40, 6);                                                         // MajorOperatingSystemVersion
  w.u16(o + 48, 6);                                                         // MajorSubsystemVersion
  // The headers take the first 0x1000 of address space and the section rounds up to whole 0x1000
  // pages, so this is 0x1000 + 0x1000 = 0x2000 in both variants.
  w.u32(o + 56, kResourceRva + alignUp(resourceBytes, kSectionAlignment));  // SizeOfImage
  w.u32(o + 60, kFileAlignment);                                            // SizeOfHeaders
  w.u16(o + 68, options.subsystem);
  w.u32(o + 72, 0x100000);  // stack and heap reserve/commit
  w.u32(o + 76, 0x1000);
  w.u32(o + 80, 0x100000);
  w.u32(o + 84, 0x1000);
  w.u32(o + 92, 16);                    // NumberOfRvaAndSizes
  w.u32(o + 96 + 2 * 8, kResourceRva);  // resource directory
  w.u32(o + 96 + 2 * 8 + 4, resourceBytes);

  // The ".rsrc" section: initialised, readable data.
  const std::size_t s = kSectionTable;
  w.text(s, ".rsrc");
  w.u32(s + 8, resourceBytes);
  w.u32(s + 12, kResourceRva);
  w.u32(s + 16, rawBytes);
  w.u32(s + 20, kFileAlignment);
  w.u32(s + 36, 0x40000040);

  const std::size_t r = kFileAlignment;
  image.peHeader = kPeHeader;
  image.optionalHeader = kOptionalHeader;
  image.sectionTable = kSectionTable;
  image.resourceSection = r;
  if (!options.withVersionResource) return image;  // a root directory without entries

  directory(w, r, 16, kSubdirectory | kTypeDirectory);  // RT_VERSION
  directory(w, r + kTypeDirectory, 1, kSubdirectory | kLanguageDirectory);
  directory(w, r + kLanguageDirectory, 0x409, kDataEntry);
  // The data entry holds an RVA, not a section offset: 0x1000 + 88 = 0x1058, with size 92.
  w.u32(r + kDataEntry, kResourceRva + kVersionInfo);
  w.u32(r + kDataEntry + 4, kVersionInfoBytes);

  const std::size_t v = r + kVersionInfo;
  w.u16(v, kVersionInfoBytes);
  w.u16(v + 2, 52);  // wValueLength: the fixed info
  w.u16(v + 4, 0);   // binary
  constexpr std::string_view kKey = "VS_VERSION_INFO";
  for (std::size_t i = 0; i < kKey.size(); ++i) w.u16(v + 6 + 2 * i, static_cast<std::uint16_t>(kKey[i]));
  const std::size_t f = v + 40;
  const auto& ver = options.fileVersion;
  // Widening before the shift keeps a part ≥ 0x8000 from overflowing the int that uint16_t
  // promotes to. Example: 10.0.19041.1 gives ms = 0x000A0000 and ls = 0x4A610001.
  const std::uint32_t ms = static_cast<std::uint32_t>(ver[0]) << 16 | ver[1];
  const std::uint32_t ls = static_cast<std::uint32_t>(ver[2]) << 16 | ver[3];
  w.u32(f + 0, 0xFEEF04BD);
  w.u32(f + 4, 0x00010000);  // structure version 1.0
  w.u32(f + 8, ms);
  w.u32(f + 12, ls);
  w.u32(f + 16, ms);  // product version
  w.u32(f + 20, ls);
  w.u32(f + 24, 0x3F);                            // FileFlagsMask
  w.u32(f + 32, 0x00040004);                      // VOS_NT_WINDOWS32
  w.u32(f + 36, options.subsystem == 1 ? 3 : 1);  // VFT_DRV or VFT_APP

  image.resourceDataEntry = r + kDataEntry;
  image.versionInfo = v;
  image.fixedFileInfo = f;
  return image;
}

// Truncates any existing file. The result is the stream state after the write, so a failed open or
// write gives false.
bool writePeStub(const std::filesystem::path& file, const PeStubOptions& options) {
  const PeStubImage image = makePeStub(options);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace hbx::tools
