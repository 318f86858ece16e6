// The byte rules of an image: markers, major types, the staged firmware area,
// the default configuration table and the carried image.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "image/default_config.h"
#include "image/default_image.h"
#include "image/image_layout.h"
#include "payload/embedded.h"

namespace hbx::image {
namespace {

// Adds the bytes in an unsigned int and keeps the low eight bits, so the result is the sum modulo
// 256; for example 0xFF plus 0x02 gives 0x01. Tests recompute every checksum with it rather than
// with the code under test.
std::uint8_t sumOf(const std::uint8_t* first, std::size_t count) {
  return static_cast<std::uint8_t>(std::accumulate(first, first + count, 0u) & 0xFF);
}

// Firmware code of n bytes with a version type byte at 0x203.
std::vector<std::uint8_t> codeOf(std::size_t n, std::uint8_t typeByte) {
  std::vector<std::uint8_t> code(n);
  // The pattern i*7+1, cut to a byte, makes neighbouring bytes differ, so a copy that is shifted
  // or short by one byte fails both the memcmp and the sum checks.
  for (std::size_t i = 0; i < n; ++i) code[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Code of 0x203 bytes or fewer gets no type byte.
  if (n > 0x203) code[0x203] = typeByte;
  return code;
}

TEST(ImageLayout, MarkerAndMajorTypeFollowVersionByte3) {
  struct Case {
    std::uint8_t byte3, marker, majorType;
  };
  // The expected values match bits 4 to 6 of the byte: 0xF0 gives 7 and 0x8F gives 0, so bit 7 is
  // dropped. Types 4 and 7 are expected to share the markers of types 0 and 3.
  for (const Case& c : {Case{0x05, 0xAA, 0}, Case{0x15, 0x4B, 1}, Case{0x25, 0x3C, 2}, Case{0x35, 0x2D, 3},
                        Case{0x45, 0xAA, 4}, Case{0xF0, 0x2D, 7}, Case{0x8F, 0xAA, 0}}) {
    EXPECT_EQ(chipMarkerOf(c.byte3), c.marker) << std::hex << int(c.byte3);
    EXPECT_EQ(majorTypeOf(c.byte3), c.majorType) << std::hex << int(c.byte3);
  }
}

TEST(ImageLayout, FirmwareAreaFromCodeHasLengthCodeMarkerAndSum) {
  // 0x5000 is the lowest length accepted here and 0xFFFE the highest; 0x9234 has unequal high and
  // low bytes, so a swapped length would be caught.
  for (std::size_t n : {std::size_t{0x5000}, std::size_t{0x9234}, std::size_t{0xFEF8}, std::size_t{0xFFFE}}) {
    const std::vector<std::uint8_t> code = codeOf(n, 0x25);
    const auto area = firmwareAreaFromCode(code);
    ASSERT_TRUE(area) << n;
    ASSERT_EQ(area->size(), n + 4);
    // The length is stored low byte first: for 0x9234, byte 0 is 0x34 and byte 1 is 0x92.
    EXPECT_EQ((*area)[0], n & 0xFF);
    EXPECT_EQ((*area)[1], (n >> 8) & 0xFF);
    EXPECT_EQ(0, std::memcmp(area->data() + 2, code.data(), n));
    // Type byte 0x25 is major type 2, whose marker the first test gives as 0x3C.
    EXPECT_EQ((*area)[n + 2], 0x3C);
    EXPECT_EQ((*area)[n + 3], sumOf(code.data(), n));
  }
}

TEST(ImageLayout, FirmwareAreaRefusesCodeOfALengthNoHubBoots) {
  // Each length sits just outside an accepted range: 0x4FFF is one below 0x5000, 0xFFFF is one
  // above 0xFFFE, and 0x10000 does not fit in the two length bytes.
  for (std::size_t n :
       {std::size_t{0}, std::size_t{0x206}, std::size_t{0x4FFF}, std::size_t{0xFFFF}, std::size_t{0x10000}})
    EXPECT_FALSE(firmwareAreaFromCode(codeOf(n, 0x25))) << n;
}

TEST(ImageLayout, FirmwareAreaFaultTellsWhyAHubWouldNotBootIt) {
  const std::vector<std::uint8_t> good = *firmwareAreaFromCode(codeOf(0x5000, 0x25));
  const auto with = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> area = good;
    area[at] = value;
    return area;
  };
  // firmwareAreaFromCode still accepts this code, but its area of 0xFF01 bytes, placed at offset
  // 256, ends at 0x10001, one byte past the 64 KiB image.
  std::vector<std::uint8_t> tooLong = *firmwareAreaFromCode(codeOf(0xFEFD, 0x25));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> area;
    std::uint8_t majorType;
    AreaFault fault;
  };
  // In good, bytes 0 and 1 hold the length, 2 to 0x5001 the code, 0x5002 the marker and 0x5003 the
  // checksum. Setting byte 1 to 0x4F makes the length 0x4F00, and a blank area reads as length
  // 0xFFFF.
  const Case cases[] = {
      {"sound", good, 2, AreaFault::None},
      {"marker of another chip type", good, 1, AreaFault::Marker},
      {"length below 0x5000", with(1, 0x4F), 2, AreaFault::Length},
      {"ends past the 64 KiB image", tooLong, 2, AreaFault::Length},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), 2, AreaFault::Short},
      {"blank", std::vector<std::uint8_t>(0x8000, 0xFF), 2, AreaFault::Length},
      {"wrong marker", with(0x5002, 0xAA), 2, AreaFault::Marker},
      {"wrong checksum", with(0x5003, static_cast<std::uint8_t>(good[0x5003] + 1)), 2, AreaFault::Checksum},
      {"code changed", with(0x300, static_cast<std::uint8_t>(good[0x300] + 1)), 2, AreaFault::Checksum},
  };
  // The major type picks the marker that is expected, so the same sound area fails as type 1.
  for (const Case& c : cases) EXPECT_EQ(firmwareAreaFault(c.area, c.majorType), c.fault) << c.what;
}

TEST(ImageLayout, FirmwareAreaOfImageStartsAt256) {
  std::vector<std::uint8_t> image(300);
  std::iota(image.begin(), image.end(), 0);
  const auto area = firmwareAreaOfImage(image);
  ASSERT_TRUE(area);
  // The area is everything from offset 256 to the end: 300 - 256 = 44 bytes.
  ASSERT_EQ(area->size(), 44u);
  EXPECT_EQ((*area)[0], image[256]);
  // Exactly 256 bytes give an empty area, while 255 give none at all.
  EXPECT_EQ(firmwareAreaOfImage(std::vector<std::uint8_t>(256))->size(), 0u);
  EXPECT_FALSE(firmwareAreaOfImage(std::vector<std::uint8_t>(255)));
}

TEST(ImageLayout, VersionBytesAreReadOnlyWhenAllPresent) {
  std::vector<std::uint8_t> bytes(0x308, 0);
  bytes[0x302] = 0x25;
  bytes[0x307] = 0x0C;
  // Six bytes are read, 0x302 to 0x307, so 0x308 bytes is the shortest input that holds them.
  const auto version = versionBytesAt(bytes, 0x302);
  ASSERT_TRUE(version);
  EXPECT_EQ((*version)[0], 0x25);
  EXPECT_EQ((*version)[5], 0x0C);
  bytes.pop_back();
  EXPECT_FALSE(versionBytesAt(bytes, 0x302));
  // With SIZE_MAX as offset, offset plus six wraps around; the bytes must still count as absent.
  EXPECT_FALSE(versionBytesAt(bytes, SIZE_MAX));
}

TEST(DefaultConfigTable, IsLaidOutByteForByte) {
  std::uint8_t want[256];
  // Every byte not set below is expected to stay 0xFF.
  std::memset(want, 0xFF, sizeof want);
  std::memcpy(want + 0x04, "123456789ABCDEF", 16);  // with its terminating 0
  std::memcpy(want + 0x18, "Corvane", 8);
  std::memcpy(want + 0x44, "HBX763x", 8);
  const std::uint8_t ids[] = {0x8B, 0x2E, 0x34, 0x96, 0x00, 0x01};
  std::memcpy(want + 0x84, ids, sizeof ids);
  const std::uint8_t regs[31] = {0x2D, 0x88, 0x88, 0x88, 0x03, 0x01, 0x03, 0x48, 0x0C, 0x00, 0x00,
                                 0x9E, 0x9C, 0x9C, 0x9C, 0x9C, 0x42, 0xC0, 0xC0, 0xC0, 0xC0, 0x30,
                                 0x04, 0x40, 0xEE, 0x13, 0x03, 0x3D, 0x19, 0x60, 0x02};
  std::memcpy(want + 0x8D, regs, sizeof regs);
  // 31 register bytes plus 76 zeros fill 107 bytes from 0x8D through 0xF7, ending where the fixed
  // bytes at 0xF8 begin.
  std::memset(want + 0x8D + 31, 0x00, 76);
  want[0xF8] = 0x34;
  want[0xF9] = 0x86;
  want[0xFE] = 0xAA;
  // The checksum covers the 251 bytes from offset 4 through 0xFE, the marker included, but not the
  // first four bytes or itself.
  want[0xFF] = sumOf(want + 4, 251);

  const ConfigTable table = buildDefaultConfigTable(kDefaultRegisterTable);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(table[i], want[i]) << "offset " << std::hex << i;
}

TEST(DefaultConfigTable, CarriesTheRegisterTableItIsGiven) {
  RegisterTable registers{};
  registers.fill(0x5A);
  const ConfigTable table = buildDefaultConfigTable(registers);
  EXPECT_EQ(table[0x8D], 0x5A);
  // 0x8D + 0x6A = 0xF7, the last byte of the register area, so both ends of the given table are
  // checked.
  EXPECT_EQ(table[0x8D + 0x6A], 0x5A);
  EXPECT_EQ(table[0xF8], 0x34);
  // The stored checksum must be recomputed over the changed register bytes, not copied from the
  // default table.
  EXPECT_EQ(table[0xFF], configTableChecksum(table));
}

TEST(DefaultImage, IsAValidMajorType2ConfigurationFile) {
  const std::vector<std::uint8_t> image = buildDefaultImage();
  ASSERT_EQ(image.size(), 32768u);
  // Byte 0x305 of these six is 0x25, which gives major type 2.
  const std::uint8_t version[] = {0x25, 0x03, 0x18, 0x25, 0x01, 0x0C};
  EXPECT_EQ(0, std::memcmp(image.data() + 0x302, version, 6));
  EXPECT_EQ(majorTypeOf(image[0x305]), 2);

  // Configuration table: marker of the image's type and a valid checksum.
  EXPECT_EQ(image[0xFE], 0x3C);
  // Same rule as for the table built alone: the sum of offsets 4 through 0xFE.
  EXPECT_EQ(image[0xFF], sumOf(image.data() + 4, 251));

  // Firmware area: length, code, marker, code sum, then 0xFF to the end.
  const std::size_t length = image[256] | (image[257] << 8);
  ASSERT_GE(length, 0x5000u);
  // Makes sure the marker at 258+length and the sum at 259+length lie inside the image before they
  // are read.
  ASSERT_LE(258 + length + 2, image.size());
  EXPECT_EQ(image[258 + length], 0x3C);
  EXPECT_EQ(image[259 + length], sumOf(image.data() + 258, length));
  // ASSERT stops at the first wrong padding byte instead of reporting every one of the rest.
  for (std::size_t i = 260 + length; i < image.size(); ++i) ASSERT_EQ(image[i], 0xFF) << i;

  EXPECT_EQ(buildDefaultImage(), image) << "the image must be the same on every build";
}

TEST(DefaultImage, IsCarriedWithItsName) {
  const auto carried = payload::findEmbedded(kDefaultImageType, kDefaultImageId);
  ASSERT_TRUE(carried);
  // The carried payload must equal a fresh build, so changing the builder without changing the
  // payload fails here.
  EXPECT_EQ(std::vector<std::uint8_t>(carried->begin(), carried->end()), buildDefaultImage());

  const auto name = payload::findEmbedded(kDefaultImageNameType, kDefaultImageNameId);
  ASSERT_TRUE(name);
  // The name text carries a CR LF after the file name.
  EXPECT_EQ(std::string(name->begin(), name->end()), "Config_250318_25_01_0C.bin\r\n");
}

}  // namespace
}  // namespace hbx::image
