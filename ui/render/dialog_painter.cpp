/*
 * Draws the dialog's controls into an image. paintDialog sizes the picture from the dialog font's
 * base units, paints the window frame and caption bar, then paints each visible control in entry
 * order, so a later control covers an earlier one where they overlap. Statics and buttons are
 * drawn here on a canvas whose origin is the client area; a progress bar paints itself through its
 * own WindowProc on a canvas whose origin is its client area. wrapLines is the word wrap the
 * statics use.
 */
#include "ui/render/dialog_painter.h"

#include "ui/render/bitmap_font.h"
#include "ui/render/raster_canvas.h"

namespace hbx::ui::render {

namespace {

constexpr int kBorder = 1;
constexpr int kCaptionHeight = 30;
constexpr Colour kFrameColour = rgb(100, 100, 100);
constexpr Colour kWindowFrame = rgb(0, 0, 0);
const Font kCaptionFont{L"Segoe UI", -12, fw::kNormal, 0};

// The caption text starts 10 px into the bar and is centred vertically: a 30 px bar and a 16 px
// text extent put it 7 px down.
void paintFrame(RasterCanvas& canvas, const Rect& window, const std::wstring& caption) {
  canvas.frameRect(window, kFrameColour);
  const Rect bar{window.left + kBorder, window.top + kBorder, window.right - kBorder,
                 window.top + kBorder + kCaptionHeight};
  canvas.fillRect(bar, kWhite);
  canvas.selectFont(kCaptionFont);
  const Size extent = canvas.measureText(caption);
  canvas.drawText(caption, bar.left + 10, bar.top + (bar.height() - extent.cy) / 2, kBlack, bar);
  const std::wstring close = L"X";
  const Size closeExtent = canvas.measureText(close);
  canvas.drawText(close, bar.right - 23, bar.top + (bar.height() - closeExtent.cy) / 2, kBlack, bar);
}

// Colours stay at CtlColorDC's defaults unless the control is a CColorStaticST that fills them in.
void paintStatic(RasterCanvas& canvas, const DialogItem& item, CWndControl& control) {
  Rect r = control.GetWindowRect();
  CtlColorDC colours;
  if (auto* coloured = dynamic_cast<CColorStaticST*>(&control)) coloured->CtlColor(colours);
  if (item.style & ws::kBorder) {
    canvas.frameRect(r, kWindowFrame);
    // Shrinks by one pixel per side so the fill and the text never cover the frame just drawn.
    r = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  canvas.fillRect(r, colours.backgroundColour);
  const Font font = control.GetEffectiveFont();
  canvas.selectFont(font);
  // The low two style bits pick the alignment; any value other than centre or right draws
  // left-aligned.
  const std::uint32_t align = item.style & 0x3;
  int y = r.top;
  for (const std::wstring& line : wrapLines(control.GetText(), font, r.width())) {
    const Size extent = canvas.measureText(line);
    int x = r.left;
    if (align == ss::kCenter) x = r.left + (r.width() - extent.cx) / 2;
    if (align == ss::kRight) x = r.right - extent.cx;
    canvas.drawText(line, x, y, colours.textColour, r);
    // Lines go down by their measured height and are clipped to r, so lines past the bottom are
    // cut off.
    y += extent.cy;
  }
}

void paintButton(RasterCanvas& canvas, CWndControl& control) {
  const Rect r = control.GetWindowRect();
  canvas.fillRect(r, rgb(225, 225, 225));
  canvas.frameRect(r, rgb(173, 173, 173));
  const Font font = control.GetEffectiveFont();
  canvas.selectFont(font);
  const Size extent = canvas.measureText(control.GetText());
  // A disabled button keeps the same face but draws its text in the system grey-text colour.
  const Colour text = control.IsWindowEnabled() ? kSystemColours.buttonText : kSystemColours.grayText;
  canvas.drawText(control.GetText(), r.left + (r.width() - extent.cx) / 2, r.top + (r.height() - extent.cy) / 2, text,
                  r);
}

void paintProgress(Image& image, RasterCanvas& dialog, const Rect& client, const DialogItem& item,
                   CTextProgressCtrl& bar) {
  const Rect r = bar.GetWindowRect();
  // The frame goes on in dialog coordinates: black for a bordered item, the shadow colour
  // otherwise.
  if (bar.GetBorderWidth() > 0) {
    dialog.frameRect(r, (item.style & ws::kBorder) ? kWindowFrame : kSystemColours.shadow);
  }
  // The paint context sees the client area from (0, 0).
  const int inset = bar.GetBorderWidth();
  // Image coordinates of the bar's client origin: client offset plus the bar's rect plus its
  // border, e.g. 1 + 20 + 1 gives x 22, so the control paints from (0, 0).
  RasterCanvas paintDc(image, client.left + r.left + inset, client.top + r.top + inset, bar.GetClientRect());
  paintDc.setOwner(Canvas::Owner::OtherWindow);
  paintDc.setBackgroundColour(kSystemColours.buttonFace);
  // Casting to Canvas* first makes wParam carry the base-class pointer the control's paint handler
  // reads back.
  bar.WindowProc(wm::kPaint, reinterpret_cast<WPARAM>(static_cast<Canvas*>(&paintDc)), 0);
}

}  // namespace

// Splits on line feeds and drops a trailing carriage return, then wraps each paragraph greedily:
// e.g. at width 50, if "ab cd" measures 60 it becomes "ab" and "cd". Empty text yields one empty
// line.
std::vector<std::wstring> wrapLines(const std::wstring& text, const Font& font, int width) {
  const FontScale scale(font);
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // The <= lets a text ending in a line feed produce a final empty line.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    // Break between words while the line is too wide; a single word that is
    // too wide stays whole (and is clipped), as DrawText does.
    std::wstring line;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      std::size_t next = paragraph.find(L' ', pos);
      if (next == std::wstring::npos) next = paragraph.size();
      const std::wstring word = paragraph.substr(pos, next - pos);
      const std::wstring candidate = line.empty() ? word : line + L" " + word;
      // A word starts a new line only when the line already holds something, so the first word is
      // never pushed alone onto an empty line.
      if (!line.empty() && scale.measure(candidate).cx > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      pos = next + 1;
    }
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

DialogPicture paintDialog(DialogControls& controls) {
  const Size base = dialogBaseUnits(controls.dialogFont());
  // The controls are laid out for these base units before any rect is read below.
  controls.layout(base);
  const Size clientSize = controls.clientSize(base);
  DialogPicture picture;
  const int width = clientSize.cx + 2 * kBorder;
  // The image adds a border on each side and the caption bar on top: a 400 x 300 client gives 402
  // x 332.
  const int height = clientSize.cy + 2 * kBorder + kCaptionHeight;
  picture.image = Image(width, height, kSystemColours.buttonFace);
  picture.client =
      Rect{kBorder, kBorder + kCaptionHeight, kBorder + clientSize.cx, kBorder + kCaptionHeight + clientSize.cy};
  RasterCanvas window(picture.image);
  paintFrame(window, Rect{0, 0, width, height}, controls.caption());
  // This canvas starts at the client's top-left and clips to the client size, so control rects are
  // used as they are.
  RasterCanvas dialog(picture.image, picture.client.left, picture.client.top, Rect{0, 0, clientSize.cx, clientSize.cy});
  dialog.fillRect(Rect{0, 0, clientSize.cx, clientSize.cy}, kSystemColours.buttonFace);
  for (const DialogControls::Entry& e : controls.entries()) {
    CWndControl& control = *e.control;
    if (!control.IsWindowVisible()) continue;
    switch (e.item->controlClass) {
      case ControlClass::Static: paintStatic(dialog, *e.item, control); break;
      case ControlClass::Button: paintButton(dialog, control); break;
      case ControlClass::Progress:
        // Relies on every Progress-class entry being a CTextProgressCtrl.
        paintProgress(picture.image, dialog, picture.client, *e.item, static_cast<CTextProgressCtrl&>(control));
        break;
    }
  }
  return picture;
}

}  // namespace hbx::ui::render
