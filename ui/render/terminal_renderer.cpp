/*
 * Builds a TerminalFrame top to bottom from the dialog's controls. In order it lays out a title
 * row, the version line, the overall bar and wrapped attention notice when visible, and one row
 * per visible hub. Then come the status lines, a dashed rule and the footer. DialogLines appends
 * each row on the panel colour. renderTerminalBar reuses the progress control's own geometry,
 * paint text and text origin, so the cells follow the control's painting.
 */
#include "ui/render/terminal_renderer.h"

#include <algorithm>

#include "base/log/format.h"
#include "ui/render/contrast.h"

namespace hbx::ui::render {

namespace {

Colour query(CTextProgressCtrl& bar, std::uint32_t message) {
  // The bar answers the message through its window procedure with both parameters zero, and the
  // result is read as a colour.
  return static_cast<Colour>(static_cast<std::uint32_t>(bar.WindowProc(message, 0, 0)));
}

int centredColumn(const std::string& text, int columns) {
  // 72 columns and a 10-byte text give (72 - 10) / 2 = 31. Text at least as wide as the row starts
  // at 0, and put cuts it.
  return columns > static_cast<int>(text.size()) ? (columns - static_cast<int>(text.size())) / 2 : 0;
}

// Breaks `text` between words into lines of at most `width` characters.
std::vector<std::wstring> wrapWords(const std::wstring& text, int width) {
  std::vector<std::wstring> lines;
  std::wstring current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = text.find(L' ', pos);
    if (next == std::wstring::npos) next = text.size();
    const std::wstring word = text.substr(pos, next - pos);
    // A word moves to a new line only when the current line is non-empty, so a word longer than
    // width stays whole on its own line. At width 10, "alpha beta gamma" wraps as "alpha beta"
    // then "gamma".
    if (!current.empty() && static_cast<int>(current.size() + 1 + word.size()) > width) {
      lines.push_back(current);
      current.clear();
    }
    current += (current.empty() ? L"" : L" ") + word;
    pos = next + 1;
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// The text colour the program gave a coloured static; the button-text
// colour for any other control.
Colour staticColour(CWndControl& control) {
  CtlColorDC dc;
  if (auto* coloured = dynamic_cast<CColorStaticST*>(&control)) coloured->CtlColor(dc);
  return dc.textColour;
}

class DialogLines {
 public:
  DialogLines(TerminalFrame& frame) : frame_(frame) {}
  int line() { return frame_.addLine(term::kText, term::kPanel); }
  void centred(const std::string& text, Colour fg, bool bold) {
    const int row = line();
    // The requested colour passes through readableOn against the panel before use.
    frame_.put(row, centredColumn(text, frame_.columns()), text, readableOn(fg, term::kPanel), term::kPanel, bold);
  }
  void rule() {
    const int row = line();
    frame_.put(row, 0, std::string(static_cast<std::size_t>(frame_.columns()), '-'), term::kText, term::kPanel);
  }

 private:
  TerminalFrame& frame_;
};

}  // namespace

void renderTerminalBar(TerminalFrame& frame, int row, int column, CTextProgressCtrl& bar, int width) {
  if (width <= 0) return;
  // An empty or inverted range draws a plain trough of the full width, with no percentage.
  if (bar.lower() >= bar.upper()) {
    frame.put(row, column, std::string(static_cast<std::size_t>(width), ' '), term::kText, term::kTrough);
    return;
  }
  // The bar's own paint rules, one cell per pixel and one row of text.
  const Rect inner{0, 0, width, 1};
  const ProgressGeometry g = bar.Geometry(inner);
  const std::string text = toUtf8(bar.PaintText(g.fraction));
  int x = 0;
  int y = 0;
  // x receives the cell where the text starts within the bar; y is not used for a single row.
  bar.TextOrigin(inner, Size{static_cast<int>(text.size()), 1}, x, y);
  const Colour fill = query(bar, pbm::kGetBarColor);
  for (int cell = 0; cell < width; ++cell) {
    bool filled = false;
    for (const ProgressPart& part : g.parts) {
      // When several parts cover a cell, the last one listed decides.
      if (cell >= part.rect.left && cell < part.rect.right) filled = part.filled;
    }
    const Colour bg = filled ? fill : term::kTrough;
    const int index = cell - x;
    // The text is UTF-8 bytes, one per cell; put shows any non-ASCII byte as "?".
    const char ch = index >= 0 && index < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(index)] : ' ';
    // The percentage takes black or white, whichever reads on the part
    // under it (the control's own white on green is 1.4:1).
    frame.put(row, column + cell, std::string(1, ch), textOn(bg), bg, true);
  }
}

TerminalFrame renderTerminalFrame(DialogControls& controls, const TerminalOptions& options) {
  // A requested width of 120 becomes 100, and 20 becomes 40.
  const int columns = std::clamp(options.columns, kMinTerminalColumns, kMaxTerminalColumns);
  TerminalFrame frame(columns);
  DialogLines lines(frame);

  const std::string caption = toUtf8(controls.caption());
  const int title = frame.addLine(term::kTitleText, term::kTitleBar);
  frame.put(title, centredColumn(caption, columns), caption, term::kTitleText, term::kTitleBar, true);
  CWndControl* versionCaption = controls.item(ctrl::kVersionCaption);
  CWndControl* version = controls.item(ctrl::kVersionText);
  lines.line();
  lines.centred(toUtf8(versionCaption->GetText() + L"  " + version->GetText()), term::kText, false);
  CTextProgressCtrl* overall = controls.progress(ctrl::kOverallBar);
  // Bars and notices are indented 2 columns and keep 2 free on the right, hence columns - 4.
  if (overall->IsWindowVisible()) renderTerminalBar(frame, lines.line(), 2, *overall, columns - 4);
  CWndControl* attention = controls.item(ctrl::kAttention);
  if (attention->IsWindowVisible()) {
    for (const std::wstring& l : wrapWords(attention->GetText(), columns - 4)) {
      frame.put(lines.line(), 2, toUtf8(l), term::kText, term::kPanel);
    }
  }
  lines.line();
  for (std::size_t row = 0; row < ctrl::kHubRows; ++row) {
    CWndControl* label = controls.item(ctrl::kHubLabels[row]);
    CWndControl* hubVersion = controls.item(ctrl::kHubVersions[row]);
    CTextProgressCtrl* bar = controls.progress(ctrl::kHubBars[row]);
    // A hub row is dropped only when its label, version and bar are all hidden.
    if (!label->IsWindowVisible() && !hubVersion->IsWindowVisible() && !bar->IsWindowVisible()) continue;
    const int r = lines.line();
    if (label->IsWindowVisible()) frame.put(r, 2, toUtf8(label->GetText()), term::kText, term::kPanel);
    if (hubVersion->IsWindowVisible()) {
      frame.put(r, 10, toUtf8(hubVersion->GetText()), readableOn(staticColour(*hubVersion), term::kPanel), term::kPanel,
                true);
    }
    // The hub bar starts at column 28 and ends two columns short of the edge; at 40 columns it is
    // 10 cells wide.
    if (bar->IsWindowVisible()) renderTerminalBar(frame, r, 28, *bar, columns - 30);
  }
  lines.line();
  CWndControl* status = controls.item(ctrl::kStatusText);
  if (status->IsWindowVisible()) {
    const Colour c = staticColour(*status);
    const std::wstring text = status->GetText();
    std::size_t start = 0;
    // Each newline-separated piece becomes its own centred line, and an empty status still yields
    // one blank line.
    while (true) {
      const std::size_t end = text.find(L'\n', start);
      std::wstring piece = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
      // Drops the carriage return of a CRLF line end.
      if (!piece.empty() && piece.back() == L'\r') piece.pop_back();
      lines.centred(toUtf8(piece), c, true);
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
  }
  lines.rule();
  for (const std::string& text : options.footer) frame.put(lines.line(), 0, text, term::kText, term::kPanel);
  return frame;
}

std::string renderTerminal(DialogControls& controls, const TerminalOptions& options) {
  return renderTerminalFrame(controls, options).text();
}

}  // namespace hbx::ui::render
