/*
 * Builds the dialog templates as plain data and hands them out by reference. makeMainDialog adds
 * the fixed top controls, then one label, speed, version and bar control per hub row at that row's
 * y from kHubRowY, then the status text and the controls kept hidden; makeAboutDialog is a short
 * fixed list. Each public getter builds its template once in a function-local static and returns
 * that same object afterwards, so pointers from find stay valid for the rest of the program.
 */
#include "ui/dialog_template.h"

namespace hbx::ui {

namespace {

// Turns x, y, width and height into the x, y, right, bottom form DialogItem::place holds, e.g.
// at(61, 26, 72, 10) gives {61, 26, 133, 36}.
Rect at(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

DialogTemplate makeMainDialog() {
  DialogTemplate t;
  t.resourceId = 102;
  t.caption = L"763FWUpgradeTool";
  t.style = ws::kPopup | ws::kCaption | ws::kSysMenu | ds::kModalFrame;
  t.exStyle = ws_ex::kAppWindow;
  t.size = Size{287, 195};
  t.fontFace = L"Arial Narrow";
  t.fontPoints = 12;
  auto& v = t.items;
  // Shorthand for the many static controls below.
  const auto S = ControlClass::Static;
  v.push_back({ctrl::kVersionCaption, S, L"Update Version:", ss::kRight, 0, at(61, 26, 72, 10), Visibility::Shown,
               ControlRole::VersionCaption});
  v.push_back({ctrl::kVersionText, S, L"FW Version", ss::kLeft, 0, at(148, 26, 65, 10), Visibility::Shown,
               ControlRole::VersionText});
  v.push_back({ctrl::kOverallBar, ControlClass::Progress, L"", pbs::kSmooth, ws_ex::kStaticEdge, at(17, 39, 253, 10),
               Visibility::Shown, ControlRole::OverallBar});
  v.push_back({ctrl::kAttention, S,
               L"Attention! During updating,. DO NOT shut down or restart system to prevent an incomplete update.",
               ss::kLeft | ws::kBorder, 0, at(32, 54, 219, 17), Visibility::HiddenAtStart, ControlRole::Attention});
  // One pass per hub row; kHubRowY has ctrl::kHubRows entries, so the last row sits at y 140, the
  // same top as the status text added after the loop.
  for (int row = 0; row < ctrl::kHubRows; ++row) {
    const int y = kHubRowY[static_cast<std::size_t>(row)];
    const std::size_t r = static_cast<std::size_t>(row);
    // Rows count from 0 but the label shows row + 1, so row 0 reads "Hub 1:"; each row control
    // also stores its row so later code can map it back to a hub.
    v.push_back({ctrl::kHubLabels[r], S, L"Hub " + std::to_wstring(row + 1) + L":", ss::kLeft, 0, at(18, y, 24, 10),
                 Visibility::HiddenAtStart, ControlRole::HubLabel, row});
    // Speed labels are Visibility::Never, so they exist in the template but are kept hidden.
    v.push_back({ctrl::kHubSpeeds[r], S, L"USB 3.0", ss::kLeft, 0, at(44, y, 30, 10), Visibility::Never,
                 ControlRole::SpeedLabel, row});
    v.push_back({ctrl::kHubVersions[r], S, L"Version", ss::kCenter, 0, at(76, y, 95, 10), Visibility::HiddenAtStart,
                 ControlRole::HubVersion, row});
    v.push_back({ctrl::kHubBars[r], ControlClass::Progress, L"", ws::kBorder, 0, at(173, y, 97, 9),
                 Visibility::HiddenAtStart, ControlRole::HubBar, row});
  }
  // Covers y 140 to 188, over the last hub row, so that row only shows if the status text is
  // hidden or drawn first.
  v.push_back({ctrl::kStatusText, S, L"Update Status", ss::kCenter, 0, at(18, 140, 252, 48), Visibility::Shown,
               ControlRole::StatusText});
  v.push_back({ctrl::kHubCount, S, L"Display Device Number", ss::kLeft, 0, at(7, 168, 105, 20), Visibility::Never,
               ControlRole::HubCountText});
  v.push_back({ctrl::kSpareVersion, S, L"Current Version", ss::kLeft, 0, at(55, 178, 72, 10), Visibility::Never,
               ControlRole::SpareVersion});
  v.push_back({ctrl::kStaticNoId, S, L"Current Version:", ss::kLeft, 0, at(7, 178, 50, 10), Visibility::Never,
               ControlRole::SpareVersionCaption});
  // Start and OK overlap (242-280 and 224-280 across); both are Never, so neither shows unless the
  // program changes that.
  v.push_back({ctrl::kButtonStart, ControlClass::Button, L"Start", 0, 0, at(242, 169, 38, 19), Visibility::Never,
               ControlRole::StartButton});
  v.push_back({ctrl::kButtonOk, ControlClass::Button, L"OK", 0, 0, at(224, 169, 56, 19), Visibility::Never,
               ControlRole::OkButton});
  return t;
}

DialogTemplate makeAboutDialog() {
  DialogTemplate t;
  t.resourceId = 100;
  t.caption = L"About 763FWUpgradeTool";
  t.style = ws::kPopup | ws::kCaption | ws::kSysMenu | ds::kModalFrame;
  t.size = Size{170, 62};
  t.fontFace = L"MS Shell Dlg";
  t.fontPoints = 8;
  auto& v = t.items;
  v.push_back({ctrl::kAboutIcon, ControlClass::Static, L"#128", ss::kIcon, 0, at(14, 14, 21, 20), Visibility::Shown,
               ControlRole::AboutIcon});
  v.push_back({ctrl::kAboutTitle, ControlClass::Static, L"763FWUpgradeTool, Version 1.0", ss::kLeft, 0,
               at(42, 14, 114, 8), Visibility::Shown, ControlRole::AboutText});
  v.push_back({ctrl::kAboutSecondLine, ControlClass::Static, L"Firmware update for HBX763x USB hubs", ss::kLeft, 0,
               at(42, 26, 114, 8), Visibility::Shown, ControlRole::AboutText});
  v.push_back({ctrl::kAboutOk, ControlClass::Button, L"OK", bs::kDefPushButton, 0, at(113, 41, 50, 14),
               Visibility::Shown, ControlRole::OkButton});
  return t;
}

}  // namespace

// Linear scan in insertion order; the first item with the id wins and null comes back when none
// matches.
const DialogItem* DialogTemplate::find(int id) const {
  for (const DialogItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

const DialogTemplate& mainDialogTemplate() {
  // Initialised on first call only; C++ makes that first initialisation safe when several threads
  // call at once.
  static const DialogTemplate t = makeMainDialog();
  return t;
}

const DialogTemplate& aboutDialogTemplate() {
  static const DialogTemplate t = makeAboutDialog();
  return t;
}

}  // namespace hbx::ui
