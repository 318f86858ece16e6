// The dialog's display through the dialog: hub rows from the device list
// with their log lines, the hub bars, timer 1, and how the open dialog ends
// in each run mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.h"
#include "sim/host/sim_clock.h"
#include "tests/ui/fake_terminal.h"
#include "ui/render/terminal_view.h"

namespace hbx::testing {
namespace {

using ui::ctrl::kHubBars;
using ui::ctrl::kHubLabels;
using ui::ctrl::kHubVersions;
using ui::ctrl::kOverallBar;

// Fixture that sends the simulated host's debug output to a file on its C drive and sets debug
// level 3, so each test can read back the ERR, WRN and MSG lines the dialog writes.
class DisplayTest : public AppTest {
 protected:
  DisplayTest() {
    logFile_ = host_->driveC() / "debug.log";
    host_->system().setDebugLogFile(logFile_);
    log::vDEBUG_SetLevel(3);
  }
  // What reached the debug channel since the last call.
  std::string newLogLines() {
    // The whole file is read again on each call. A missing file reads as empty, which gives an
    // empty result and resets logSeen_ to 0.
    std::ifstream in(logFile_, std::ios::binary);
    const std::string all(std::istreambuf_iterator<char>(in), {});
    // Clamped so that a file shorter than what was already seen gives an empty string instead of
    // substr throwing std::out_of_range.
    const std::string fresh = all.substr(logSeen_ < all.size() ? logSeen_ : all.size());
    // Remembers how far the file has been read, so the next call returns only lines added since.
    // Calling it and ignoring the result discards earlier lines.
    logSeen_ = all.size();
    return fresh;
  }
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search restarts at at + 1, so overlapping matches count: "aa" occurs twice in "aaa". An
    // empty part matches at every position up to and including size, giving size + 1.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // Replaces the dialog's device list with one device per entry. Devs must have room for as many
  // entries as are passed; the largest case passes 9.
  void listHubs(std::vector<std::uint8_t> chipTypes) {
    dialog_->m_DevList.DevNums = static_cast<int>(chipTypes.size());
    for (std::size_t i = 0; i < chipTypes.size(); ++i) {
      dialog_->m_DevList.Devs[i].m_ucChipType = chipTypes[i];
      // Gives hub i a version ending in 10 + i, so hub 1 gets L"230211170011". The check after the
      // case loop expects that version shown in groups.
      dialog_->m_DevList.Devs[i].m_strFWVersion = L"2302111700" + std::to_wstring(10 + i);
    }
  }
  // Returns one visibility flag per hub row, kHubRows of them, taken from each row's label and
  // read inside withControls.
  std::vector<bool> shownRows() {
    std::vector<bool> shown;
    dialog_->m_Model.withControls([&](ui::DialogControls& c) {
      for (std::size_t r = 0; r < ui::ctrl::kHubRows; ++r) shown.push_back(c.item(kHubLabels[r])->IsWindowVisible());
    });
    return shown;
  }
  struct Bar {
    int pos;
    ui::Colour colour;
  };
  Bar bar(int id) {
    Bar b{};
    // Position and colour are read in one withControls call, so both come from the same moment.
    dialog_->m_Model.withControls([&](ui::DialogControls& c) {
      b = {c.progress(id)->GetPos(), static_cast<ui::Colour>(c.progress(id)->barColour())};
    });
    return b;
  }

  std::filesystem::path logFile_;
  // Byte offset into logFile_ up to which newLogLines has already returned text.
  std::size_t logSeen_ = 0;
};

// The cases run in order on one dialog, so they also check that rows shown by an earlier call are
// hidden again. For example, the 3-hub case follows the 8-hub case, and its fourth row must be
// hidden. Counts 0 and 9 show no row and log one ERR line. Counts 4 and 8 show only the first four
// rows. A hub whose chip type differs from m_bMajorType loses its row and is named in the log.
TEST_F(DisplayTest, HubRowsFollowTheDeviceListAndLogWhatTheyLeaveOut) {
  struct Case {
    std::uint8_t count;
    std::vector<std::uint8_t> chipTypes;  // of the listed hubs; the image's type is 2
    std::vector<bool> shown;
    std::vector<std::string> errors;
  };
  // Prefix carried by every ERR line from vShowHubInfo. Counting it fixes the number of error
  // lines, while each entry of errors checks one line's text.
  const std::string invalid = "ERR::ZAr763ORIdirevaVodoRev::vShowHubInfo:";
  const Case cases[] = {
      {0, {}, {false, false, false, false, false}, {":  ucHubNum Invalid 0"}},
      {9, {2, 2, 2, 2, 2, 2, 2, 2, 2}, {false, false, false, false, false}, {":  ucHubNum Invalid 9"}},
      {4, {2, 2, 2, 2}, {true, true, true, true, false}, {}},
      {8, {2, 2, 2, 2, 2, 2, 2, 2}, {true, true, true, true, false}, {}},
      {3, {2, 2, 2}, {true, true, true, false, false}, {}},
      {2, {1, 2}, {false, true, false, false, false}, {":  m_bMajorType[2], Devs[0].m_ucChipType[1] "}},
  };
  // Matches the chip type of every listed hub except Devs[0] in the last case.
  dialog_->options.m_bMajorType = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.count));
    listHubs(c.chipTypes);
    dialog_->vShowHubInfo(c.count);
    EXPECT_EQ(shownRows(), c.shown);
    // Read after every case, so ERR lines from earlier cases are not counted again.
    const std::string log = newLogLines();
    // For the cases with no expected errors this asserts that no ERR line was written at all.
    EXPECT_EQ(count(log, invalid), c.errors.size());
    for (const std::string& e : c.errors) EXPECT_NE(log.find(e), std::string::npos) << log;
  }
  // A shown row carries the hub's version in groups.
  dialog_->m_Model.withControls(
      [](ui::DialogControls& c) { EXPECT_EQ(c.item(kHubVersions[1])->GetText(), L"230211_17_00_11"); });
  // Hubs past the fourth have no row, and the log says which rows there are.
  listHubs({2, 2, 2, 2, 2, 2});
  // Six hubs is a valid count, but only four rows exist. The call writes a WRN line rather than an
  // ERR line.
  dialog_->vShowHubInfo(6);
  EXPECT_NE(newLogLines().find("WRN::ZAr763ORIdirevaVodoRev::vShowHubInfo:"), std::string::npos);
}

TEST_F(DisplayTest, StatusTextAndHubBars) {
  // With 3 and 32 as arguments, the text lands in the status control and is drawn in kBlue.
  dialog_->vShowUpddateResult(L"Processing!!", 3, 32);
  dialog_->m_Model.withControls([](ui::DialogControls& c) {
    EXPECT_EQ(c.item(ui::ctrl::kStatusText)->GetText(), L"Processing!!");
    EXPECT_EQ(c.colorStatic(ui::ctrl::kStatusText)->textColour(), ui::kBlue);
  });
  // Bars are set up before any vSetHubBar call touches them.
  dialog_->vSetUpProgressBars();
  // Two hubs are listed, so vFinishHubBars changes bars 0 and 1 only. Bar 2 keeps position 40 and
  // green, which is what it shows after vSetHubBar(2, 40) with no colour argument.
  listHubs({2, 2});
  dialog_->vSetHubBar(2, 40);
  dialog_->vSetHubBar(0, 70, ui::kGreen);
  dialog_->vFinishHubBars(ui::kRed);  // the listed hubs only
  // Finishing overrides the earlier 70 on bar 0 with 100, and its green with red.
  EXPECT_EQ(bar(kHubBars[0]).pos, 100);
  EXPECT_EQ(bar(kHubBars[0]).colour, ui::kRed);
  EXPECT_EQ(bar(kHubBars[1]).colour, ui::kRed);
  EXPECT_EQ(bar(kHubBars[2]).pos, 40);
  EXPECT_EQ(bar(kHubBars[2]).colour, ui::kGreen);
}

TEST_F(DisplayTest, TimerTicksShowTheSearchAndTheEndOfTheRun) {
  dialog_->m_Model.setUpBars();
  // A null window and an empty callback: no ticks arrive on their own, and each OnTimer call below
  // is one tick.
  dialog_->m_Model.setTimer(nullptr, ui::DialogModel::kTimerPeriodMs, {});  // ticks by hand
  dialog_->m_MainThreadInfo.ucState = MAIN_THREAD_SCAN;

  // The scan state is set, but without the console option nothing is printed. The tick still
  // counts toward the bar.
  dialog_->OnTimer(1);  // not in console mode: no search line
  EXPECT_EQ(output(), "");
  dialog_->options.m_bConsole = 1;
  // Both the option and an allocated console are set before the search line appears.
  host_->system().allocConsole();
  const auto before = host_->clock().virtualMs();
  for (int i = 0; i < 22; ++i) dialog_->OnTimer(1);
  // Measured on the simulated clock, so the pauses cost no real time: 22 ticks take at least 1100
  // virtual ms.
  EXPECT_GE(host_->clock().virtualMs() - before, 22 * 50);  // each search tick pauses 50 ms
  const std::string printed = output();
  // rfind with position 0 only matches at the start, so the output must begin with the search
  // line.
  EXPECT_EQ(printed.rfind("Search Hub.\r", 0), 0u);
  // Each later tick returns the cursor, blanks the line with 56 spaces, returns again and reprints
  // it, so the line is redrawn in place.
  EXPECT_NE(printed.find("\r" + std::string(56, ' ') + "\rSearch Hub.\r"), std::string::npos);
  // One step per tick: the earlier tick plus these 22 gives 23.
  EXPECT_EQ(bar(kOverallBar).pos, 23);  // every tick also moves the bar

  dialog_->OnTimer(2);  // another timer: the bar back to 0
  EXPECT_EQ(bar(kOverallBar).pos, 0);

  for (const bool allPass : {false, true}) {
    // Re-armed on each pass because the finishing tick of the previous pass stopped the timer.
    dialog_->m_Model.setTimer(nullptr, ui::DialogModel::kTimerPeriodMs, {});
    dialog_->m_MainThreadInfo.ucState = MAIN_THREAD_FINISH;
    dialog_->m_MainThreadInfo.bAllPass = allPass ? 1 : 0;
    // Discards earlier lines so that exactly one finish line can be counted.
    newLogLines();
    // The first tick in the finish state stops the timer, fills the bar and logs once. The count
    // of 1 shows the second tick did nothing.
    dialog_->OnTimer(1);
    dialog_->OnTimer(1);  // the timer has stopped: nothing more
    EXPECT_FALSE(dialog_->m_Model.timerRunning());
    EXPECT_EQ(bar(kOverallBar).pos, 100);
    EXPECT_EQ(bar(kOverallBar).colour, allPass ? ui::kGreen : ui::kRed);
    const std::string log = newLogLines();
    EXPECT_EQ(count(log, "MSG::ZAr763ORIdirevaVodoRev::OnTimer:"), 1u);
    EXPECT_NE(log.find(": main  Finish!!!  "), std::string::npos);
  }
}

// With the state at MAIN_THREAD_OPEN, vSetUpProgressBars starts a timer that ticks by itself on
// another thread. Both waits share one 10-second real-time deadline.
TEST_F(DisplayTest, TheTimerOfStartUpRunsOnItsOwnUntilTheRunFinishes) {
  dialog_->m_MainThreadInfo.ucState = MAIN_THREAD_OPEN;
  dialog_->vSetUpProgressBars();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (bar(kOverallBar).pos < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GE(bar(kOverallBar).pos, 5);  // sweeping
  // bAllPass is set before the state, so the tick that sees the finish state already finds it set.
  dialog_->m_MainThreadInfo.bAllPass = 1;
  dialog_->m_MainThreadInfo.ucState = MAIN_THREAD_FINISH;
  while (dialog_->m_Model.timerRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(dialog_->m_Model.timerRunning());
  // Stops the timer even if the deadline passed while it was still running, so the bar is not
  // changed while it is read.
  dialog_->m_Model.killTimer();
  EXPECT_EQ(bar(kOverallBar).pos, 100);
  EXPECT_EQ(bar(kOverallBar).colour, ui::kGreen);
}

// The open dialog after a start-up that started no run.
class ModalLoopTest : public DisplayTest {
 protected:
  // Any mode other than "silent" or "console" is interactive. The exit code is preset to -4, so a
  // return of -4 shows DoModal handed back the code already set. A null view means nothing draws.
  int runDialog(const std::wstring& mode, ui::DialogView* view) {
    dialog_->options.m_bSilent = mode == L"silent" ? 1 : 0;
    dialog_->options.m_bConsole = mode == L"console" ? 1 : 0;
    dialog_->SetExitcode(-4);
    return dialog_->DoModal(view);
  }
  FakeTerminal terminal_;
  // Declared after terminal_, so the terminal it holds a reference to is built first and destroyed
  // after it.
  ui::render::TerminalDialogView view_{terminal_};
};

TEST_F(ModalLoopTest, WithoutAnyoneToPressOkTheDialogEndsAsThroughOk) {
  struct Case {
    std::wstring mode;
    bool withView;
  };
  // Interactive runs without a view; the hidden modes get a view, which must stay unused.
  for (const Case& c : {Case{L"interactive", false}, Case{L"silent", true}, Case{L"console", true}}) {
    SCOPED_TRACE(c.mode);
    // A new dialog per case, so an ended DoModal from the previous case does not carry over.
    dialog_ = std::make_unique<ZAr763ORIdirevaVodoRev>(host_->ports(), *utility_);
    EXPECT_EQ(runDialog(c.mode, c.withView ? &view_ : nullptr), -4);
    EXPECT_EQ(dialog_->m_Model.dialogResult(), platform::idanswer::kOk);
    EXPECT_EQ(terminal_.openings(), 0);  // the hidden modes never draw
    EXPECT_EQ(terminal_.written(), "");
  }
}

TEST_F(ModalLoopTest, TheTerminalViewDrawsTheDialogAndTakesEnterAsOk) {
  std::thread user([this] {
    while (terminal_.written().find("Enter: OK") == std::string::npos) std::this_thread::yield();
    terminal_.type("\n");
  });
  EXPECT_EQ(runDialog(L"interactive", &view_), -4);
  user.join();
  EXPECT_EQ(dialog_->m_Model.dialogResult(), platform::idanswer::kOk);
  EXPECT_EQ(terminal_.openings(), 1);
  // live() is false once DoModal has put the view away again.
  EXPECT_FALSE(terminal_.live());  // put away again
  EXPECT_NE(terminal_.written().find("Update Status"), std::string::npos);
}

TEST_F(ModalLoopTest, EnterCountsOnlyOnceTheRunHasEnded) {
  dialog_->OnBnClickedButtonStart();
  // The newline is taken while the run is still going and does not end the dialog. Only the Enter
  // typed after the prompt appears does.
  terminal_.type("\n");  // at once: OK is disabled while the run goes on
  std::atomic<bool> pressedAgain{false};
  std::thread user([&] {
    // Bounded at 20 s, so the thread ends even if the prompt never appears, and pressedAgain then
    // stays false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (terminal_.written().find("Enter: OK") != std::string::npos) {
        pressedAgain = true;
        terminal_.type("\n");
        return;
      }
      std::this_thread::yield();
    }
  });
  runDialog(L"interactive", &view_);
  user.join();
  EXPECT_TRUE(pressedAgain);  // the first Enter did not end the dialog
  EXPECT_TRUE(dialog_->bRunEnded());
  EXPECT_EQ(dialog_->m_Model.dialogResult(), platform::idanswer::kOk);
}

TEST_F(ModalLoopTest, TheCloseKeyOrTheEndOfTheInputEndTheDialogWithTheRunsCode) {
  struct Case {
    std::optional<std::string> keys;
    int quitCode;
  };
  // "q" ends the dialog with quit code 18. End of input, given by nullopt, ends it with 0. DoModal
  // returns the preset -4 in both cases.
  for (const Case& c : {Case{"q", 18}, Case{std::nullopt, 0}}) {
    dialog_ = std::make_unique<ZAr763ORIdirevaVodoRev>(host_->ports(), *utility_);
    terminal_.type(c.keys);
    EXPECT_EQ(runDialog(L"interactive", &view_), -4);
    EXPECT_TRUE(dialog_->m_Model.hasEnded());
    EXPECT_EQ(dialog_->m_Model.quitCode(), c.quitCode);
  }
}

// Waits (in real time, bounded) until `done`.
template <typename Done>
bool waitUntil(Done done) {
  // Polls every 1 ms in real time. Returns false once 20 s have passed without done().
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(ModalLoopTest, ThePausedTerminalHoldsUpNoneOfTheRunsThreads) {
  // Ctrl-S: whatever the view sends waits, as a write to a stopped terminal does.
  terminal_.pause(true);
  // The run is started before the loop. The loop gets its own thread because DoModal blocks until
  // the dialog ends.
  dialog_->OnBnClickedButtonStart();
  std::atomic<int> code{1};
  std::thread loop([&] { code = runDialog(L"interactive", &view_); });
  // A present has begun and is stuck on the paused terminal.
  EXPECT_TRUE(waitUntil([&] { return terminal_.presentsStarted() > 0; }));
  // The run changes its controls and ends while the screen is stuck.
  EXPECT_TRUE(waitUntil([&] { return dialog_->bRunEnded(); }));
  // No frame was completed while the run ended, so the run did not wait for the screen.
  EXPECT_EQ(terminal_.frames(), 0);
  terminal_.pause(false);  // Ctrl-Q
  EXPECT_TRUE(waitUntil([&] { return terminal_.written().find("Enter: OK") != std::string::npos; }));
  terminal_.type("\n");
  loop.join();
  // The run's result has replaced the -4 that runDialog preset.
  EXPECT_EQ(code, dialog_->m_iRet);
  EXPECT_EQ(dialog_->m_Model.dialogResult(), platform::idanswer::kOk);
}

TEST_F(ModalLoopTest, TheCloseBoxDuringTheRunKeepsTheRunsFilesAndClosesWhenTheRunHasEnded) {
  const std::wstring carried = std::wstring(kProgramFolder) + L"\\" + kCarriedImage;
  for (const std::string& key : {std::string("q"), std::string("\x1b")}) {
    SCOPED_TRACE(key);
    dialog_ = std::make_unique<ZAr763ORIdirevaVodoRev>(host_->ports(), *utility_);
    // The file is made the run's carried copy, so it is removed only when the run ends.
    writeFile(carried, "image");
    dialog_->m_strDefaultFWFile = kCarriedImage;
    dialog_->m_strCarriedImageCopy = carried;
    terminal_.clearWritten();
    // The search is held until the key has come.
    std::promise<void> release;
    // The shared future is copied into the hook, so the hook stays copyable and blocks until
    // set_value below.
    std::shared_future<void> released = release.get_future().share();
    dialog_->m_RunHooks.openDevices = [released](DeviceList*) {
      released.wait();
      return 0;
    };
    dialog_->OnBnClickedButtonStart();
    std::atomic<int> code{1};
    std::thread loop([&] { code = runDialog(L"interactive", &view_); });
    // The key arrives while the device search is blocked. The view answers with a message instead
    // of ending the dialog.
    terminal_.type(key);
    EXPECT_TRUE(
        waitUntil([&] { return terminal_.written().find("ends when the run has ended") != std::string::npos; }));
    EXPECT_FALSE(dialog_->m_Model.hasEnded());
    EXPECT_TRUE(exists(carried));  // the run still has its image
    // Releases the search so the run can end. Only then does the dialog close with quit code 18
    // and the copy go.
    release.set_value();
    loop.join();
    EXPECT_EQ(code, dialog_->m_iRet);  // the run's own result
    EXPECT_EQ(dialog_->m_Model.quitCode(), 18);
    EXPECT_FALSE(exists(carried));  // gone with the run
  }
}

TEST_F(ModalLoopTest, AfterTheEndOfTheInputTheDialogIsStillDrawnUntilTheRunEnds) {
  // Input is already at its end before the loop starts, but the loop keeps drawing until the run
  // has ended.
  terminal_.type(std::nullopt);
  dialog_->OnBnClickedButtonStart();
  runDialog(L"interactive", &view_);
  EXPECT_TRUE(dialog_->bRunEnded());
  // The last picture shows the run's end, drawn after the input had ended.
  EXPECT_NE(terminal_.lastFrame().text().find("Enter: OK"), std::string::npos) << terminal_.lastFrame().text();
}

}  // namespace
}  // namespace hbx::testing
