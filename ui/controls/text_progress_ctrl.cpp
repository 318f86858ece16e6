/*
 * A progress bar control that answers the progress-bar messages and its own TPC_ messages, keeping
 * range, position, step, colours, caption settings and marquee state. Each setter stores its
 * value, usually returns the previous one and calls Repaint. OnPaint splits the inner rectangle
 * into filled and empty parts with Geometry, fills them, then draws the caption once per part,
 * clipped to it, in the bar-text colour over the filled part and the text colour elsewhere. In
 * marquee mode a timer moves the position one unit per tick back and forth between the minimum and
 * Ceiling.
 */
#include "ui/controls/text_progress_ctrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/log/format.h"
#include "ui/controls/mem_dc.h"

namespace hbx::ui {

namespace {

// The marquee's direction, +1 or -1, held at namespace scope and so shared by every control of
// this class.
std::atomic<int> g_nMarqueeDirection{1};

// Message parameters are cut to 32 bits; colours pass through an unsigned 32-bit value.
std::int32_t asInt(WPARAM value) { return static_cast<std::int32_t>(value); }
std::int32_t asInt(LPARAM value) { return static_cast<std::int32_t>(value); }
Colour asColour(LPARAM value) { return static_cast<Colour>(static_cast<std::uint32_t>(value)); }
LRESULT fromColour(Colour colour) { return static_cast<LRESULT>(static_cast<std::int32_t>(colour)); }

}  // namespace

int CTextProgressCtrl::MarqueeDirection() { return g_nMarqueeDirection.load(); }
void CTextProgressCtrl::SetMarqueeDirection(int direction) { g_nMarqueeDirection.store(direction); }

// Packs a range as a message result: the lower bound in the low 16 bits, the upper in the high 16,
// each truncated to 16 bits.
LRESULT CTextProgressCtrl::PackRange(int lower, int upper) {
  const std::uint32_t packed =
      (static_cast<std::uint32_t>(lower) & 0xFFFF) | ((static_cast<std::uint32_t>(upper) & 0xFFFF) << 16);
  return static_cast<LRESULT>(static_cast<std::int32_t>(packed));
}

// In marquee mode the position may run past the maximum by the block's percentage, so the block
// can slide fully off the end: with m_nMarqueeBlock 20 and m_nMax 100 the ceiling is
// trunc(120.005) = 120.
int CTextProgressCtrl::Ceiling() const {
  if (!(GetStyle() & pbs::kMarquee)) return m_nMax;
  return static_cast<int>(std::trunc((static_cast<double>(m_nMarqueeBlock + 100) * m_nMax + 0.5) / 100.0));
}

LRESULT CTextProgressCtrl::OnSetPos(int pos) {
  const int old = m_nPos;
  // Clamped to [m_nMin, Ceiling()]; the old position is returned even when nothing changes.
  if (pos < m_nMin) pos = m_nMin;
  const int ceiling = Ceiling();
  if (pos > ceiling) pos = ceiling;
  m_nPos = pos;
  Repaint();
  return old;
}

// Turns round at the ends: moving up at or past Ceiling() it goes down, moving down at or below
// the minimum it goes up; then it steps one unit.
void CTextProgressCtrl::OnMarqueeTick() {
  const int pos = m_nPos;
  int direction = MarqueeDirection();
  if (direction == 1 && pos >= Ceiling()) {
    direction = -1;
  } else if (direction == -1 && pos <= m_nMin) {
    direction = 1;
  }
  SetMarqueeDirection(direction);
  OnSetPos(pos + direction);
}

LRESULT CTextProgressCtrl::WindowProc(std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case wm::kEraseBkgnd: return 1;  // the paint covers everything: nothing to erase
    case wm::kPaint:
      if (wParam != 0) OnPaint(*reinterpret_cast<Canvas*>(wParam));
      return 0;
    case wm::kTimer:
      if (wParam == kMarqueeTimer) OnMarqueeTick();
      return 0;
    case pbm::kSetRange: {
      const LRESULT old = PackRange(m_nMin, m_nMax);
      const std::uint32_t range = static_cast<std::uint32_t>(lParam);
      // The 16-bit halves are taken unsigned, so this message cannot set negative bounds;
      // kSetRange32 can.
      m_nMin = static_cast<std::int32_t>(range & 0xFFFF);
      m_nMax = static_cast<std::int32_t>(range >> 16);
      return old;
    }
    case pbm::kSetPos: return OnSetPos(asInt(wParam));
    case pbm::kDeltaPos: return OnSetPos(m_nPos + asInt(wParam));
    case pbm::kSetStep: {
      const int old = m_nStepSize;
      m_nStepSize = asInt(wParam);
      return old;
    }
    // Stepping wraps around the range: with range 0..100 and step 10, 95 becomes 105 and wraps to
    // 5; with step -10, 3 becomes -7 and wraps to 93.
    case pbm::kStepIt: {
      int n = m_nPos + m_nStepSize;
      if (n < m_nMin) {
        n = m_nMax - (m_nMin - n);
      } else if (n > m_nMax) {
        n = (n - m_nMax) + m_nMin;
      }
      return OnSetPos(n);
    }
    case pbm::kSetRange32: {
      const LRESULT old = PackRange(m_nMin, m_nMax);
      m_nMin = asInt(wParam);
      m_nMax = asInt(lParam);
      return old;
    }
    // Fills the optional range struct, then returns the minimum when wParam is non-zero, else the
    // maximum.
    case pbm::kGetRange:
      if (lParam != 0) {
        auto* range = reinterpret_cast<PBRANGE*>(lParam);
        range->iLow = m_nMin;
        range->iHigh = m_nMax;
      }
      return wParam != 0 ? m_nMin : m_nMax;
    case pbm::kGetPos: return m_nPos;
    case pbm::kSetBarColor: {
      const Colour old = m_crBarClr;
      m_crBarClr = asColour(lParam);
      Repaint();
      return fromColour(old);
    }
    case pbm::kSetMarquee:
      // Switching marquee on or off also turns the percentage off.
      m_bShowPercent = 0;
      if (wParam != 0) {
        ModifyStyle(0, pbs::kMarquee);
        // lParam is the timer period in milliseconds.
        SetTimer(kMarqueeTimer, static_cast<std::uint32_t>(lParam));
      } else {
        KillTimer(kMarqueeTimer);
        ModifyStyle(pbs::kMarquee, 0);
      }
      Repaint();
      return static_cast<LRESULT>(wParam);
    // The getters report the colour in use: the stored one resolved against the system default.
    case pbm::kGetBkColor: return fromColour(Resolve(m_crBgClr, kSystemColours.buttonFace));
    case pbm::kGetBarColor: return fromColour(Resolve(m_crBarClr, kSystemColours.highlight));
    case pbm::kSetBkColor: {
      const Colour old = m_crBgClr;
      m_crBgClr = asColour(lParam);
      Repaint();
      return fromColour(old);
    }
    case TPC_SETTEXTCOLOR: {
      const Colour old = m_crTextClr;
      m_crTextClr = asColour(lParam);
      Repaint();
      return fromColour(old);
    }
    case TPC_GETTEXTCOLOR: return fromColour(Resolve(m_crTextClr, kSystemColours.windowText));
    case TPC_SETBARTEXTCOLOR: {
      const Colour old = m_crBarTextClr;
      m_crBarTextClr = asColour(lParam);
      Repaint();
      return fromColour(old);
    }
    case TPC_GETBARTEXTCOLOR: return fromColour(Resolve(m_crBarTextClr, kSystemColours.window));
    case TPC_SHOWPERCENT: {
      const std::uint32_t old = m_bShowPercent;
      m_bShowPercent = static_cast<std::uint32_t>(wParam);
      Repaint();
      return static_cast<LRESULT>(old);
    }
    case TPC_SETTEXTALIGN: {
      const std::uint32_t old = m_dwTextAlign;
      m_dwTextAlign = static_cast<std::uint32_t>(wParam);
      Repaint();
      return static_cast<LRESULT>(old);
    }
    // The block's length as a percentage of the bar's extent; Ceiling and Geometry both read it.
    case TPC_SETMARQUEEBLOCK:
      m_nMarqueeBlock = asInt(wParam);
      Repaint();
      return static_cast<LRESULT>(wParam);
    default: return CWndControl::WindowProc(message, wParam, lParam);
  }
}

// Splits the inner rectangle into filled and unfilled parts along the bar. The fraction can exceed
// 1 when the position runs past the maximum, as in marquee mode; at() clamps every coordinate to
// the bar. Example, horizontal, width 200, block 20: the block is 40 pixels, and at position 120
// of 0..100 reach is 240, so both block ends clamp to the right edge and only the empty part
// remains.
ProgressGeometry CTextProgressCtrl::Geometry(const Rect& inner) const {
  ProgressGeometry g;
  g.inner = inner;
  g.fraction = static_cast<double>(m_nPos - m_nMin) / static_cast<double>(m_nMax - m_nMin);
  const bool vertical = (GetStyle() & pbs::kVertical) != 0;
  const int length = vertical ? inner.height() : inner.width();
  // The bar's end, kept inside the control: a position left outside a range
  // that was narrowed afterwards must not paint over the neighbours.
  if (length <= 0) return g;
  // Truncated toward zero: width 200 at fraction 0.333 reaches 66 pixels.
  const int reach = static_cast<int>(length * g.fraction);
  auto along = [&](int from, int to, bool filled) {
    if (to <= from) return;
    if (vertical) {
      g.parts.push_back({Rect{inner.left, from, inner.right, to}, filled});
    } else {
      g.parts.push_back({Rect{from, inner.top, to, inner.bottom}, filled});
    }
  };
  // Positions along the bar: horizontally from the left, vertically from the
  // bottom up; `at(d)` is the coordinate d units from the start.
  const int start = vertical ? inner.bottom : inner.left;
  const int end = vertical ? inner.top : inner.right;
  auto at = [&](long long d) {
    const long long clamped = std::clamp<long long>(d, 0, length);
    return vertical ? start - static_cast<int>(clamped) : start + static_cast<int>(clamped);
  };
  // Vertical pieces run from bottom to top, so their ends are swapped to keep each Rect's top
  // above its bottom.
  auto piece = [&](int a, int b, bool filled) {  // a, b: coordinates in drawing order
    if (vertical) {
      along(b, a, filled);
    } else {
      along(a, b, filled);
    }
  };

  if (!(GetStyle() & pbs::kMarquee)) {
    piece(start, at(reach), true);
    piece(at(reach), end, false);
    return g;
  }
  const int extent = vertical ? inner.height() : inner.width();
  // Block length rounded to the nearest pixel: 20% of 203 pixels is (4060 + 50) / 100 = 41.
  const long long block = (static_cast<long long>(m_nMarqueeBlock) * extent + 50) / 100;
  // The block ends at the position and extends back by its length, clamped at the bar's start.
  const int blockFrom = at(static_cast<long long>(reach) - block);
  const int blockTo = at(reach);
  piece(start, blockFrom, false);
  piece(blockFrom, blockTo, true);
  piece(blockTo, end, false);
  return g;
}

std::wstring CTextProgressCtrl::PaintText(double fraction) const {
  std::wstring text = GetText();
  // The percentage is rounded half up and follows any window text: fraction 0.456 shows 46%.
  if (m_bShowPercent) text += wformat(L"%d%%", static_cast<int>(std::floor(fraction * 100.0 + 0.5)));
  return text;
}

void CTextProgressCtrl::TextOrigin(const Rect& inner, Size extent, int& x, int& y) const {
  const int W = inner.width();
  const int H = inner.height();
  if (GetStyle() & pbs::kVertical) {
    if (m_dwTextAlign == kAlignLeft) {
      y = inner.bottom - 3;
    } else if (m_dwTextAlign == kAlignRight) {
      y = inner.top + extent.cx + 2;
    } else {
      y = inner.top + extent.cx + (H - extent.cx) / 2;
    }
    x = inner.left + (W - extent.cy) / 2;
    return;
  }
  if (m_dwTextAlign == kAlignLeft) {
    x = inner.left + 2;
  } else if (m_dwTextAlign == kAlignRight) {
    x = inner.right - extent.cx - 3;
  } else {
    x = inner.left + (W - extent.cx) / 2;
  }
  y = inner.top + (H - extent.cy) / 2;
}

void CTextProgressCtrl::OnPaint(Canvas& paintDc) {
  // An empty or inverted range paints nothing, which also keeps Geometry's division away from a
  // zero span.
  if (m_nMin >= m_nMax) return;

  // Drawing goes through a buffer that is copied onto paintDc when dc leaves scope at the end of
  // this method.
  CMyMemDC dc(paintDc);
  const Colour bar = Resolve(m_crBarClr, kSystemColours.highlight);
  const Colour background = Resolve(m_crBgClr, kSystemColours.buttonFace);
  const Colour text = Resolve(m_crTextClr, kSystemColours.windowText);
  const Colour barText = Resolve(m_crBarTextClr, kSystemColours.window);
  const Font font = GetEffectiveFont();
  const Font oldFont = dc.selectFont(font);

  Rect inner = GetClientRect();
  dc.drawSunkenEdge(inner);

  const bool vertical = (GetStyle() & pbs::kVertical) != 0;
  // The turned font is made once, from the font in use at the first vertical paint, and kept for
  // later paints.
  if (vertical && !m_pVertFont) {
    Font turned = font;
    turned.escapement = 900;
    m_pVertFont = turned;
  }

  const ProgressGeometry g = Geometry(inner);
  for (const ProgressPart& part : g.parts) dc.fillRect(part.rect, part.filled ? bar : background);

  const std::wstring caption = PaintText(g.fraction);
  if (!caption.empty()) {
    if (vertical) dc.selectFont(*m_pVertFont);
    const Size extent = dc.measureText(caption);
    int x = 0;
    int y = 0;
    TextOrigin(inner, extent, x, y);
    // A caption that straddles the bar's end is drawn twice, each copy clipped to its own part.
    for (const ProgressPart& part : g.parts) {
      const Rect clip = intersect(part.rect, inner);
      if (clip.empty()) continue;
      dc.drawText(caption, x, y, part.filled ? barText : text, clip);
    }
  }
  // Restores the font that was selected before this paint.
  dc.selectFont(oldFont);
}

}  // namespace hbx::ui
