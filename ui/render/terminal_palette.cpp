/*
 * Maps a program colour to a terminal colour number for 8-, 16-, 256-colour or direct-colour
 * terminals. It picks the nearest palette entry by squared RGB distance. When the shown pair falls
 * below the readable contrast limit, it swaps the foreground for a readable text colour.
 */
#include "ui/render/terminal_palette.h"

#include "ui/render/contrast.h"

namespace hbx::ui::render {

namespace {

constexpr Colour kBasic[16] = {
    rgb(0, 0, 0),     rgb(205, 0, 0),     rgb(0, 205, 0),     rgb(205, 205, 0),   rgb(0, 0, 238), rgb(205, 0, 205),
    rgb(0, 205, 205), rgb(229, 229, 229), rgb(127, 127, 127), rgb(255, 0, 0),     rgb(0, 255, 0), rgb(255, 255, 0),
    rgb(92, 92, 255), rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(255, 255, 255),
};
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int distance(Colour a, Colour b) {
  const int dr = redOf(a) - redOf(b);
  const int dg = greenOf(a) - greenOf(b);
  const int db = blueOf(a) - blueOf(b);
  return dr * dr + dg * dg + db * db;
}

// Ties keep the lower index because the comparison is strict.
int nearest(Colour c, int colours) {
  int best = 0;
  for (int i = 1; i < colours; ++i) {
    if (distance(paletteColour(i, colours), c) < distance(paletteColour(best, colours), c)) best = i;
  }
  return best;
}

int number(Colour c, int colours) {
  if (colours >= kDirectColours) return (redOf(c) << 16) | (greenOf(c) << 8) | blueOf(c);
  // Any count below 16, including fewer than 8, searches the first 8 entries.
  return nearest(c, colours >= 256 ? 256 : (colours >= 16 ? 16 : 8));
}

}  // namespace

Colour paletteColour(int number, int colours) {
  if (colours >= kDirectColours) {
    return rgb(static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 8),
               static_cast<std::uint8_t>(number));
  }
  if (number < 16) return kBasic[number];
  // The cube of six levels per channel: number 196 gives n = 180, indices 5, 0, 0, so rgb(255, 0,
  // 0).
  if (number < 232) {
    const int n = number - 16;
    return rgb(static_cast<std::uint8_t>(kCubeLevels[n / 36]), static_cast<std::uint8_t>(kCubeLevels[n / 6 % 6]),
               static_cast<std::uint8_t>(kCubeLevels[n % 6]));
  }
  // Numbers from 232 up form a grey ramp in steps of 10: 232 gives 8 and 255 gives 238.
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (number - 232));
  return rgb(grey, grey, grey);
}

TerminalColours terminalColours(Colour fg, Colour bg, int colours) {
  TerminalColours out{number(fg, colours), number(bg, colours)};
  const Colour shownBg = paletteColour(out.bg, colours);
  // Contrast is judged on the colours the terminal will actually show, after both were mapped to
  // the palette; the replacement foreground is not checked again.
  if (contrastRatio(paletteColour(out.fg, colours), shownBg) < kReadableContrast) {
    out.fg = number(textOn(shownBg), colours);
  }
  return out;
}

}  // namespace hbx::ui::render
