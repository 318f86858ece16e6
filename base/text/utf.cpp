/*
 * Converts between wide text and UTF-8 without ever failing: lone surrogates, values past U+10FFFF
 * and malformed byte runs each become U+FFFD. toUtf8Within converts first, then cuts the bytes
 * back to a character boundary.
 */
#include "base/text/utf.h"

#include <cstdint>
#include <type_traits>

namespace hbx {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isScalar(std::uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character as wide text: a surrogate pair where wchar_t has 16 bits.
void appendWide(std::wstring& out, std::uint32_t c) {
  if (sizeof(wchar_t) == 2 && c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<wchar_t>(c);
  }
}

// The code unit as a number: wchar_t is signed on some systems.
std::uint32_t codeUnit(wchar_t unit) { return static_cast<std::make_unsigned_t<wchar_t>>(unit); }

}  // namespace

std::string toUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = codeUnit(text[i]);
    // Text from Windows APIs carries UTF-16 pairs also where wchar_t is wider.
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(codeUnit(text[i + 1]))) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (codeUnit(text[i + 1]) - 0xDC00);
      ++i;
    }
    appendUtf8(out, isScalar(c) ? c : kReplacement);
  }
  return out;
}

std::wstring fromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; a stray continuation byte or a lead
    // of 0xF8 or above gives -1.
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // 0x3F >> extra keeps the lead's payload bits: 0x1F for two-byte, 0x0F for three-byte, 0x07
    // for four-byte forms.
    std::uint32_t c = extra <= 0 ? b : (b & (0x3F >> extra));
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) {
      const bool more = i + k < text.size();
      const auto cont = more ? static_cast<unsigned char>(text[i + k]) : 0;
      valid = more && (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!valid) {
      // One replacement for the byte that starts no whole character.
      out += static_cast<wchar_t>(kReplacement);
      // Moving on by one byte lets the next byte try to start a character itself: a final E2 82
      // gives two replacements.
      ++i;
      continue;
    }
    // Catches encoded surrogates and four-byte values past 0x10FFFF.
    appendWide(out, isScalar(c) ? c : kReplacement);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string toUtf8Within(std::wstring_view text, std::size_t maxBytes) {
  std::string out = toUtf8(text);
  if (out.size() <= maxBytes) return out;
  // Steps back over continuation bytes so the cut lands on a lead byte; out[cut] exists since
  // maxBytes < out.size(). Example: "aé" is 61 C3 A9, and a limit of 2 gives "a".
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out;
}

}  // namespace hbx
