/*
 * Implements the controls' Canvas on a GDI device context: either one borrowed from the caller or,
 * through createCompatible, a memory context with its own bitmap. Fonts are made once per face,
 * height, weight and escapement and kept until the canvas goes. The destructor puts back the
 * context's font from before the first selectFont, so those fonts can then be deleted.
 */
#include "win32/gdi_canvas.h"

#include <tuple>

namespace hbx::win32 {

namespace {
RECT toRect(const ui::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The screen's pixels per logical inch. The program declares itself aware of
// the system's setting, so the window system grows the dialog's units and
// its font by it and no longer stretches the window's picture.
int screenDpi() {
  // Measured once per process; 96 when no screen context can be had or it reports no positive
  // value.
  static const int dpi = [] {
    const ScreenDc screen;
    const int value = screen.get() != nullptr ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return value > 0 ? value : 96;
  }();
  return dpi;
}
}  // namespace

HFONT createFont(const ui::Font& font) {
  // The stock system font is returned as is. Any other font is made at the screen's scale, with
  // escapement also used as orientation; a height of 16 at 120 dpi becomes MulDiv(16, 120, 96) =
  // 20.
  if (font == ui::kSystemFont) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // The controls give heights in pixels of a 96-dpi screen.
  return CreateFontW(MulDiv(font.height, screenDpi(), 96), 0, font.escapement, font.escapement, font.weight, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, font.face.c_str());
}

GdiCanvas::GdiCanvas(HDC dc, Owner owner, ui::Colour background) : dc_(dc), owner_(owner), background_(background) {}

GdiCanvas::GdiCanvas(HDC memoryDc, HBITMAP bitmap, Owner owner, ui::Colour background)
    : ownDc_(memoryDc), dc_(memoryDc), bitmap_(bitmap), owner_(owner), background_(background) {
  bitmapSelected_.emplace(dc_, bitmap_.get());
}

GdiCanvas::~GdiCanvas() {
  // Only the font from before the first selectFont is put back; the cached fonts are deleted after
  // this, as members.
  if (originalFont_ != nullptr) SelectObject(dc_, originalFont_);
}

void GdiCanvas::fillRect(const ui::Rect& rect, ui::Colour colour) {
  const RECT r = toRect(rect);
  const OwnedBrush brush(CreateSolidBrush(colour));
  FillRect(dc_, &r, brush.get());
}

void GdiCanvas::drawText(const std::wstring& text, int x, int y, ui::Colour colour, const ui::Rect& clip) {
  // SaveDC and RestoreDC leave the caller's clip, colours and alignment as they were.
  const int saved = SaveDC(dc_);
  IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, colour);
  SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
  RestoreDC(dc_, saved);
}

ui::Size GdiCanvas::measureText(const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
  return ui::Size{size.cx, size.cy};
}

ui::Font GdiCanvas::selectFont(const ui::Font& font) {
  const auto key = std::make_pair(font.face, std::make_tuple(font.height, font.weight, font.escapement));
  OwnedFont& made = fonts_[key];
  if (!made) made.reset(createFont(font));
  HGDIOBJ previous = SelectObject(dc_, made.get());
  // Later selections return this canvas's own fonts, so only the first previous font is kept.
  if (originalFont_ == nullptr) originalFont_ = previous;
  const ui::Font before = font_;
  font_ = font;
  return before;
}

void GdiCanvas::drawSunkenEdge(ui::Rect& rect) {
  RECT r = toRect(rect);
  // BF_ADJUST shrinks the rectangle to inside the edge, and it is handed back so the caller draws
  // there.
  DrawEdge(dc_, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_FLAT);
  rect = ui::Rect{r.left, r.top, r.right, r.bottom};
}

ui::Rect GdiCanvas::clipBox() const {
  RECT r{};
  GetClipBox(dc_, &r);
  return ui::Rect{r.left, r.top, r.right, r.bottom};
}

std::unique_ptr<ui::Canvas> GdiCanvas::createCompatible(ui::Size size) {
  OwnedDc memory(CreateCompatibleDC(dc_));
  // nullptr when the context or bitmap can't be made; whatever was made is freed by its owner
  // object.
  if (!memory) return nullptr;
  OwnedBitmap bitmap(CreateCompatibleBitmap(dc_, size.cx, size.cy));
  if (!bitmap) return nullptr;
  return std::unique_ptr<ui::Canvas>(new GdiCanvas(memory.release(), bitmap.release(), owner_, background_));
}

void GdiCanvas::copyFrom(const ui::Canvas& source, const ui::Rect& destination) {
  const auto* gdi = dynamic_cast<const GdiCanvas*>(&source);
  // Only another GdiCanvas can be copied, always from its origin; any other source is ignored.
  if (gdi == nullptr) return;
  BitBlt(dc_, destination.left, destination.top, destination.width(), destination.height(), gdi->dc_, 0, 0, SRCCOPY);
}

}  // namespace hbx::win32
