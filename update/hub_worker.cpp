/*
 * Runs one hub's part of an update run on its own worker thread. run passes work()'s outcome to
 * finish. work either checks the version or exports, or writes both configuration tables and the
 * firmware and reads them back; it then waits for its reset turn, resets the hub and waits for it
 * to reappear with the written version. Workers coordinate through the per-slot ucState values in
 * the dialog, the utility's locks and hub filters, and threads_' stop, time-out and mark counters.
 * finish and recordEnd turn the Outcome, bResult_ and the first recorded reason into the console
 * line, the bar and result_.
 */
#include "update/hub_worker.h"

#include <algorithm>
#include <mutex>

#include "update/run_dialog.h"
#include "base/log/format.h"
#include "base/text/text_util.h"
#include "base/log/system_error.h"
#include "hub/hub_utility.h"
#include "hub/device/zelt_hub_dev.h"
#include "update/run_display.h"
#include "update/run_log.h"
#include "update/update_run_threads.h"
#include "image/version_rules.h"

namespace hbx::update {

namespace {

inline constexpr std::uint8_t kConfigType = 1;
inline constexpr std::uint16_t kChipRevisionRegister = 0x5820;
// Seconds a hub may wait for its reset turn; the long limit applies when the version the hub runs
// needs a long reset wait.
inline constexpr std::int64_t kResetTurnSeconds = 40;
inline constexpr std::int64_t kLongResetTurnSeconds = 140;
// Seconds reloadAndVerify allows, from its start, for all workers to reset and the hub to
// reappear.
inline constexpr std::int64_t kReloadSeconds = 40;
// How many re-enumeration attempts may pass before a hub found with the wrong version fails.
inline constexpr int kReloadReads = 4;
// Offset of the two-byte, low-byte-first VID in the utility's configuration info.
inline constexpr std::size_t kConfigVidOffset = 0x84;

// Bits 4-6 of the revision choose the letter variant (1 and 2 give B and C, anything else A), and
// a low nibble of 1 to 5 is appended as a digit. So 0x23 gives the C variant plus 3, and 0x36
// gives the A variant with no digit.
std::wstring chipName(std::uint8_t revision) {
  std::wstring name = L"HBX763xA";
  if ((revision & 0x70) == 0x10) name = L"HBX763xB";
  if ((revision & 0x70) == 0x20) name = L"HBX763xC";
  const std::uint8_t digit = revision & 0x0F;
  if (digit >= 1 && digit <= 5) name += static_cast<wchar_t>(L'0' + digit);
  return name;
}

}  // namespace

HubWorker::HubWorker(RunDialog& dialog, const RunOptions& options, CHubUtility& utility, platform::Ports& ports,
                     const UpdateRunThreads& threads, ChildThreadInfo& slot)
    : dialog_(dialog),
      options_(options),
      utility_(utility),
      ports_(ports),
      threads_(threads),
      slot_(slot),
      dev_(dialog.m_DevList.Devs[slot.ucTargetNumber]),
      i_(slot.ucTargetNumber) {
  // dev_ is the device-list entry at the slot's target number, and i_ is that number.
  result_.hub = i_;
}

bool HubWorker::cancelled() const { return threads_.cancelled(); }

template <typename Action>
bool HubWorker::step(const char* phase, Action action) {
  const std::int64_t start = dialog_.m_Report.now();
  const bool ok = action();
  // The phase is recorded whether it passed or failed, timed by the report's clock.
  result_.phases.push_back({phase, dialog_.m_Report.now() - start, ok});
  return ok;
}

void HubWorker::failure(const std::wstring& reason, ExitCode code) {
  // The first reason sticks. An empty reason leaves reason_ empty, so a later call can still set
  // it, and recordEnd falls back to its own text.
  if (!reason_.empty()) return;
  // A reason recorded after cancellation is replaced by the fixed second-stop text.
  reason_ = cancelled() ? L"the run gave up on the hub (a second stop request)" : reason;
  code_ = exitValue(code);
}

void HubWorker::failRun(const std::wstring& reason, ExitCode code) {
  failure(reason, code);
  result_.runCode = code;
  // The mark orders this request against other workers' requests, so lastRunCode can pick the
  // latest.
  result_.runCodeMark = threads_.nextMark();
}

void HubWorker::versionAfter(report::VersionAfter from, const std::wstring& version) {
  result_.versionAfterFrom = from;
  result_.versionAfter = version;
}

bool HubWorker::pause(std::uint32_t ms) {
  // The waits are those of the reset turn and the hub's return: a run that
  // was stopped or timed out does not reset its written hubs (they boot the
  // new firmware at their next power-up).
  if (cancelled() || threads_.writesClosed()) return false;
  // A run already stopped or closed returns false above without sleeping; the check below also
  // catches a stop or close during the sleep.
  ports_.clock.sleepMs(ms);
  return !cancelled() && !threads_.writesClosed();
}

std::wstring HubWorker::stopCause() const {
  return threads_.stopRequested() ? L"the run was stopped" : L"the run timed out";
}

// Once the run's writes are closed, records the hub as not written, clears bResult_ and returns
// true; otherwise it returns false and changes nothing.
bool HubWorker::bWritesClosed() {
  if (!threads_.writesClosed()) return false;
  HBX_WORKER_ERR(L"%s:%d: ucTargetNumber[%d], %s: the hub is not written", i_, stopCause());
  failure(stopCause() + L" before the hub's writes began");
  bResult_ = 0;
  return true;
}

std::int64_t HubWorker::nowSeconds() { return ports_.clock.calendarSeconds(); }

int HubWorker::countSlots(std::size_t slots, std::uint8_t a, std::uint8_t b, std::uint8_t c) const {
  int count = 0;
  // Only the first slots entries, capped at kMaxWorkers, are counted; a state matching any of the
  // three counts once.
  for (std::size_t k = 0; k < slots && k < kMaxWorkers; ++k) {
    const std::uint8_t state = dialog_.m_ChildThreadInfo[k].ucState.load();
    if (state == a || state == b || state == c) ++count;
  }
  return count;
}

void HubWorker::run() {
  RunDisplay display(dialog_, ports_.system);
  // checkPassed starts true and is cleared only by a failed check or a chip-type mismatch.
  result_.checkPassed = true;
  result_.versionBefore = dev_.m_strFWVersion;
  dev_.m_ucTargetNumber = i_;
  display.hubBar(i_, 0, kGreen);
  HBX_WORKER_MSG(L"%s:%d:  ChildThreadFun, pChildThreadInfo->ucTargetNumber[%d]", i_);
  display.console(nformat("===Hub[%d], FW Versoin[%S]==============\n", i_, dev_.m_strFWVersion));
  // finish receives whatever outcome work returns.
  finish(work());
}

HubWorker::Outcome HubWorker::work() {
  // A run already stopped or closed writes nothing; the empty reason leaves any reason
  // bWritesClosed recorded in place.
  if (cancelled() || bWritesClosed()) {
    failure(L"");
    return Outcome::Failure;
  }
  prepareRegisters();
  if (options_.checksVersion()) {
    const Outcome checked = checkVersion();
    // In export mode a hub that passed its check is exported next.
    if (checked != Outcome::Success || options_.checksOnly()) return Outcome::End;
  }
  // Export mode goes no further: no table or firmware writes and no reset.
  if (options_.exportsRoms()) return exportRom();
  const Outcome written = updateSection();
  if (written != Outcome::Success) return written;
  // Without relinking, a hub whose write and read-back succeeded passes without a reset.
  if (!options_.relinksAfterUpdate()) return Outcome::Success;
  const Outcome turn = waitForResetTurn();
  if (turn != Outcome::Success) return turn;
  // A failed reset is recorded through failRun, but the reload wait still runs.
  resetHub();
  Outcome reloaded = Outcome::Failure;
  // The lambda keeps the full Outcome while the step records only whether it was Success.
  step("reload", [&] { return (reloaded = reloadAndVerify()) == Outcome::Success; });
  return reloaded;
}

void HubWorker::prepareRegisters() {
  CZeltHubDev* hub = utility_.m_ZeltUSBLib.hubDev();
  // Without a hub device object the registers are left as they are.
  if (hub == nullptr) return;
  // Each register is read, keeps its low six bits, gets bit 7 set and is written back.
  for (std::uint16_t address : {0x3601, 0x3611, 0x3621}) {
    std::uint8_t value = 0;
    hub->HBX763xAccessRegister(i_, &value, 1, address, 0);
    value = static_cast<std::uint8_t>((value & 0x3F) | 0x80);
    hub->HBX763xAccessRegister(i_, &value, 1, address, 1);
  }
  // The same read, change and write, clearing only bit 2 of each register.
  for (std::uint16_t address : {0x3000, 0x3100, 0x3200}) {
    std::uint8_t value = 0;
    hub->HBX763xAccessRegister(i_, &value, 1, address, 0);
    value = static_cast<std::uint8_t>(value & 0xFB);
    hub->HBX763xAccessRegister(i_, &value, 1, address, 1);
  }
}

HubWorker::Outcome HubWorker::checkVersion() {
  HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d],  check FW version!!!", i_);
  // The entry's version is uppercased in place, so later logs and reports also see it uppercased.
  dev_.m_strFWVersion = text::upper(dev_.m_strFWVersion);
  if (!version::bVersionEquals(dev_.m_strFWVersion, options_.m_strChkFWVer)) {
    bResult_ = 0;
    failure(L"the hub runs another version than the one checked for", ExitCode::kVerifyFailed);
    HBX_WORKER_WRN(
        L"%s:%d: ucTargetNumber[%d],  check FW version fail pFWUpdateDlg->m_strChkFWVer[%s], m_strFWVersion[%s]", i_,
        options_.m_strChkFWVer, dev_.m_strFWVersion);
  }
  result_.checkPassed = bResult_ == 1;
  // Success only while bResult_ is non-zero; a mismatch clears it, and the hub ends with End
  // rather than Failure.
  return bResult_ ? Outcome::Success : Outcome::End;
}

HubWorker::Outcome HubWorker::updateSection() {
  // In console mode hubs are written one after another, so that their
  // console lines do not interleave.
  std::unique_lock<std::mutex> consoleLock(utility_.m_ThreadCriticalSection, std::defer_lock);
  // Once taken, the lock is held until updateSection returns, across all of updateHub's writes.
  if (options_.showsConsole()) consoleLock.lock();
  // Another hub's writes may have taken the run past its time-out meanwhile.
  if (cancelled() || bWritesClosed()) {
    failure(L"");
    return Outcome::Failure;
  }
  if (dev_.m_ucChipType == kChipTypeUnknown) {
    // It may be a target: one that cannot be told apart fails, never passes.
    HBX_WORKER_ERR(L"%s:%d: ucTargetNumber[%d], chip type unknown, the hub is not written", i_);
    failure(L"the hub's chip type could not be read");
    bResult_ = 0;
    return Outcome::Failure;
  }
  // A different chip type is not a target: checkPassed is cleared, no reason is recorded and
  // nothing is written.
  if (options_.m_bMajorType != dev_.m_ucChipType) {
    result_.checkPassed = false;
    HBX_WORKER_ERR(L"%s:%d:  m_bMajorType[%d], Devs[%d].m_ucChipType[%d]", options_.m_bMajorType, i_,
                   dev_.m_ucChipType);
    return Outcome::NotTarget;
  }
  return updateHub();
}

bool HubWorker::bChipRevisionAllowed() {
  RunDisplay display(dialog_, ports_.system);
  HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], Update config &  Firmware, a. get chip verison", i_);
  std::uint8_t revision = 0;
  CZeltHubDev* hub = utility_.m_ZeltUSBLib.hubDev();
  // A missing device object or a non-zero register access result fails the hub before any write.
  if (hub == nullptr || hub->HBX763xAccessRegister(i_, &revision, 1, kChipRevisionRegister, 0) != 0) {
    failure(L"the hub's chip revision could not be read");
    return false;
  }
  display.hubBar(i_, 10);
  // The gate compares the chip name built from the revision with the firmware file's version.
  switch (version::chipRevisionGate(chipName(revision), dialog_.m_strCurFileFWVer)) {
    case version::RevisionGate::TooNew:
      HBX_WORKER_ERR(L"%s:%d:  Firmware too new to update to 0x120621000000!!![%d]", i_);
      failure(L"the hub's chip revision does not take this firmware (too new)");
      return false;
    case version::RevisionGate::TooOld:
      HBX_WORKER_ERR(L"%s:%d:  Firmware too old to update to 0x120720000000!!![%d]", i_);
      failure(L"the hub's chip revision does not take this firmware (too old)");
      return false;
    case version::RevisionGate::Allowed: break;
  }
  display.hubBar(i_, 20);
  return true;
}

void HubWorker::readConfigTable() {
  HBX_WORKER_MSG(L"%s:%d: Read config Table, ucTargetNumber[%d]", i_);
  // The table is pre-filled with 0xFF, so bytes no source supplies keep that value.
  dev_.m_ucConfigTable.fill(0xFF);
  if (dialog_.m_ucFWType == kConfigType) {
    // For configuration-type firmware the table is copied from the utility's loaded configuration
    // instead of being read from the hub.
    std::copy(utility_.m_ucMConfigInfo.begin(), utility_.m_ucMConfigInfo.end(), dev_.m_ucConfigTable.begin());
    return;
  }
  // Otherwise the hub's image 0 table is tried first, then image 1, and last vSetMConfigInfo is
  // called.
  if (utility_.vWrRdConfiguration(i_, 0, dev_.m_ucConfigTable.data(), 0, 1)) return;
  HBX_WORKER_MSG(L"%s:%d: Read Config from Device[%d] Fail. Try to read config from image 1!", i_);
  if (utility_.vWrRdConfiguration(i_, 0, dev_.m_ucConfigTable.data(), 1, 1)) return;
  HBX_WORKER_MSG(L"%s:%d: Read Config from Device[%d] Fail. Use Corvane default config!", i_);
  utility_.vSetMConfigInfo(i_);
}

HubWorker::Outcome HubWorker::updateHub() {
  RunDisplay display(dialog_, ports_.system);
  if (!bChipRevisionAllowed()) {
    bResult_ = 0;
    return Outcome::Failure;
  }
  // Decided by the version the hub runs now; it lengthens the reset-turn limit and is also passed
  // to the reset.
  longWait_ = version::bNeedsLongResetWait(dev_.m_strFWVersion) ? 1 : 0;
  readConfigTable();
  if (cancelled()) {
    failure(L"");
    return Outcome::Failure;
  }
  // From its first erase to its read-back a hub holds no whole firmware:
  // once begun, its writes are finished whatever is asked (only a second
  // stop request cuts them). Before, a stop request or the run's time-out
  // leaves it as it is.
  if (bWritesClosed()) return Outcome::Failure;

  display.console(nformat("Target Hub[%02d] >FW Update.....\t", i_));
  display.hubBar(i_, 30);
  HBX_WORKER_MSG(L"%s:%d: updata config , pChildThreadInfo->ucTargetNumber[%d]", i_);
  // Set before the first erase, so recordEnd treats the hub as changed even if that write fails.
  touched_ = true;
  if (!step("table-write-image-0",
            [&] { return utility_.vWrRdConfiguration(i_, 1, dev_.m_ucConfigTable.data(), 0, 1); })) {
    HBX_WORKER_ERR(L"%s:%d: vWrRdConfiguration image 0 Failed , pChildThreadInfo->ucTargetNumber[%d]", i_);
    failure(L"erasing and writing the configuration table of image 0 failed");
    bResult_ = 0;
    return Outcome::Failure;
  }
  // Once cancelled, each later step is skipped by the short-circuit, and no phase record is added
  // for it.
  if (cancelled() || !step("table-write-image-1",
                           [&] { return utility_.vWrRdConfiguration(i_, 1, dev_.m_ucConfigTable.data(), 1, 1); })) {
    HBX_WORKER_ERR(L"%s:%d: vWrRdConfiguration image 1 Failed , pChildThreadInfo->ucTargetNumber[%d]", i_);
    failure(L"erasing and writing the configuration table of image 1 failed");
    bResult_ = 0;
    return Outcome::Failure;
  }
  result_.tableWritten = true;
  display.hubBar(i_, 40);
  if (cancelled() || !step("download", [&] { return utility_.vUpdateFirmware(i_, 0, 1); })) {
    HBX_WORKER_ERR(L"%s:%d: vUpdateFirmware image 0 Failed , pChildThreadInfo->ucTargetNumber[%d]", i_);
    failure(L"erasing image 0 and downloading the firmware into it failed");
    bResult_ = 0;
    return Outcome::Failure;
  }
  // What the flash holds now is what was meant: read back before any PASS.
  if (cancelled() ||
      !step("read-back", [&] { return utility_.bVerifyWrittenImage(i_, dev_.m_ucConfigTable.data()); })) {
    HBX_WORKER_ERR(L"%s:%d: Read-back verification Failed , pChildThreadInfo->ucTargetNumber[%d]", i_);
    // A read-back failure also asks for the run's verify-failed exit code.
    failRun(L"the read-back failed or differs from what was written", ExitCode::kVerifyFailed);
    bResult_ = 0;
    return Outcome::Failure;
  }
  // A run that timed out meanwhile has given up on this hub: no PASS after it.
  if (cancelled()) {
    failure(L"");
    bResult_ = 0;
    return Outcome::Failure;
  }
  // readBack_ lets recordEnd report the file's version as what the flash holds when no reload
  // confirms it.
  readBack_ = true;
  result_.firmwareWritten = true;
  HBX_WORKER_MSG(L"%s:%d: FW Update %s , dwFlashFWLeng[ %d]", L"PASS",
                 static_cast<std::uint32_t>(utility_.m_TempBinDigest.size));
  display.console("PASS \n");
  display.hubBar(i_, 50);
  HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], CHILD_THREAD_RST_READY, Hub Depth = %d", i_, dev_.m_ucHubDepth);
  return Outcome::Success;
}

HubWorker::Outcome HubWorker::stopBeforeReset() {
  failure(stopCause() + L" before the hub's reset: it boots the written firmware at its next power-up");
  return Outcome::Failure;
}

HubWorker::Outcome HubWorker::waitForResetTurn() {
  // Publishing RST_READY first lets other workers count this slot while they wait.
  slot_.ucState = CHILD_THREAD_RST_READY;
  std::int64_t start = nowSeconds();
  const std::int64_t limit = longWait_ ? kLongResetTurnSeconds : kResetTurnSeconds;
  std::int64_t elapsed = 0;
  for (;;) {
    // bResult_ stays cleared throughout the wait; only reloadAndVerify sets it again.
    bResult_ = 0;
    if (elapsed > limit) {
      HBX_WORKER_ERR(L"%s:%d: %s", wformat(L"Hub[%d] No responesed, Time out!!!", i_));
      failRun(L"the hub's reset turn did not come in time", ExitCode::kTimeOut);
      return Outcome::Failure;
    }
    if (!pause(500)) return stopBeforeReset();
    // All ready means every slot of the run is waiting, reset or finished, so a single worker
    // still writing holds back every reset.
    const bool allReady = countSlots(slot_.ucTargetTotal, CHILD_THREAD_RST_READY, CHILD_THREAD_RST_DONE,
                                     CHILD_THREAD_FINISH) >= slot_.ucTargetTotal;
    // The hub must also sit at the utility's current maximum depth, so hubs at other depths keep
    // waiting.
    if (dev_.m_ucHubDepth == utility_.m_MaxHubDepth.load() && allReady) return Outcome::Success;
    // In console mode the hubs are written one after another: while others
    // still write, this hub waits for them, not for its reset turn.
    if (options_.showsConsole() && !allReady) start = nowSeconds() - elapsed;
    // In console mode with 12 s elapsed while others still write, start became now - 12, so
    // elapsed stays 12; the limit only advances while every worker is ready.
    elapsed = nowSeconds() - start;
    if (!pause(300)) return stopBeforeReset();
  }
}

void HubWorker::resetHub() {
  RunDisplay display(dialog_, ports_.system);
  HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], this Hub is unlock to do CPU rest, m_MaxHubDepth=%d, m_ucHubDepth=%d", i_,
                 utility_.m_MaxHubDepth.load(), dev_.m_ucHubDepth);
  display.hubBar(i_, 60);
  display.console(nformat("Target Hub[%02d] >FW Reloading.....\n", i_));
  int result = 0;
  // vCPURST returns 0 on success; any other value is kept for the log.
  step("reset", [&] { return (result = utility_.vCPURST(i_, longWait_)) == 0; });
  if (result != 0) {
    HBX_WORKER_ERR(L"%s:%d:  ucTargetNumber[%d], vCPURST Failed, Error = %d", i_, result);
    failRun(L"the hub's processor reset failed", ExitCode::kVerifyFailed);
  }
  // RST_DONE is set even after a failed reset, so workers waiting to reload are not held back by
  // this one.
  slot_.ucState = CHILD_THREAD_RST_DONE;
  display.hubBar(i_, 70);
  HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], /Re-Enumration All Hub", i_);
}

HubWorker::Outcome HubWorker::stopBeforeReload() {
  failure(stopCause() + L" before the hub came back from its reset");
  return Outcome::Failure;
}

HubWorker::Outcome HubWorker::reloadAndVerify() {
  RunDisplay display(dialog_, ports_.system);
  const std::int64_t start = nowSeconds();
  std::int64_t elapsed = 0;
  iRetry_ = 0;
  for (;;) {
    bResult_ = 0;
    if (elapsed > kReloadSeconds) {
      HBX_WORKER_ERR(L"%s:%d: ucTargetNumber[%d], reload Hub Time Out!!! , dwErrorCode : %s", i_,
                     systemErrorText(ports_.system.lastError()));
      failRun(L"the hub did not come back in time after its reset", ExitCode::kVerifyFailed);
      return Outcome::Failure;
    }
    if (!pause(500)) return stopBeforeReload();
    // Re-enumeration waits until every slot has reset or finished; FINISH is passed twice so that
    // only two states are counted.
    if (countSlots(kMaxWorkers, CHILD_THREAD_RST_DONE, CHILD_THREAD_FINISH, CHILD_THREAD_FINISH) !=
        slot_.ucTargetTotal) {
      elapsed = nowSeconds() - start;
      if (!pause(500)) return Outcome::Failure;
      // The bar advances by one for each attempt already made.
      display.hubBar(i_, 80 + iRetry_);
      // The extra wait grows with depth: at depth 3 it adds 750 ms per pass.
      if (!pause(dev_.m_ucHubDepth * 250u)) return stopBeforeReload();
      continue;
    }
    // iRetry_ counts every attempt past the wait, found or not. kReloadReads is checked only after
    // a found hub shows the wrong version; a hub never found ends by the time limit.
    ++iRetry_;
    // The hub filters and the hub device object's scan state are shared by
    // every worker: one worker at a time sets them and finds its hub.
    std::unique_lock<std::mutex> filterLock(utility_.m_VerifyFWCriticalSection);
    if (CZeltHubDev* hub = utility_.m_ZeltUSBLib.hubDev()) hub->vInitialPrivateData();
    HubFilters& filters = utility_.hubFilters;
    if (dialog_.m_ucFWType == kConfigType) {
      filters.m_strFW_Indetify = dialog_.m_strCurFileFWVer;
      // Bytes 0x34 then 0x12 give VID 0x1234, formatted as four lowercase hex digits.
      const std::uint16_t vid = static_cast<std::uint16_t>(utility_.m_ucMConfigInfo[kConfigVidOffset] |
                                                           (utility_.m_ucMConfigInfo[kConfigVidOffset + 1] << 8));
      filters.m_strVID_Indetify = wformat(L"%04x", vid);
    } else {
      // Other firmware is matched by VID alone: an earlier VID filter is kept, and any version
      // filter is cleared.
      if (filters.m_strVID_Indetify.empty()) filters.m_strVID_Indetify = dev_.m_strVID;
      if (!filters.m_strFW_Indetify.empty()) {
        HBX_WORKER_MSG(L"%s:%d: pUtility.m_strFW_Indetify = %s, Clear it.", filters.m_strFW_Indetify);
        filters.m_strFW_Indetify.clear();
      }
    }
    HBX_WORKER_MSG(L"%s:%d: pFWUpdateDlg->m_ucFWType = %d, Assign  pUtility.m_strVID_Indetifyr[%s],",
                   dialog_.m_ucFWType, filters.m_strVID_Indetify);
    // An unset hook counts as not found.
    const bool found = dialog_.m_RunHooks.reEnumerateTargetHub && dialog_.m_RunHooks.reEnumerateTargetHub(i_);
    // The lock is released before the version comparison and the waits that follow.
    filterLock.unlock();
    if (!found) {
      HBX_WORKER_ERR(L"%s:%d: ReEnumrationTargetHub Failed, ucTargetNumber[%d],", i_);
      elapsed = nowSeconds() - start;
      continue;
    }
    // Any hub that is found records its version as reloaded, whether it matches or not.
    versionAfter(report::VersionAfter::Reloaded, dev_.m_strFWVersion);
    if (version::bVersionEquals(dev_.m_strFWVersion, dialog_.m_strCurFileFWVer)) {
      bResult_ = 1;
      resultText_ = dev_.m_strFWVersion;
      result_.reloaded = true;
      return Outcome::Success;
    }
    if (iRetry_ >= kReloadReads) {
      HBX_WORKER_ERR(
          L"%s:%d: try iRetry = %d, ucTargetNumber[%d], Reload Version Check Failed[%s] fail, "
          L"pFWUpdateDlg->m_strCurFileFWVer[%s], dwErrorCode : %s",
          iRetry_, i_, dev_.m_strFWVersion, dialog_.m_strCurFileFWVer, systemErrorText(ports_.system.lastError()));
      failRun(L"the hub came back running another version than the one written", ExitCode::kVerifyFailed);
      return Outcome::Failure;
    }
    HBX_WORKER_WRN(L"%s:%d: ucTargetNumber[%d], iRetry = %d, Reload Version Check Failed[%s] fail , dwErrorCode : %s",
                   i_, iRetry_, dev_.m_strFWVersion, systemErrorText(ports_.system.lastError()));
    // Two pauses, six seconds in all, before the next attempt; a stop during either ends the wait.
    if (!pause(5000) || !pause(1000)) return stopBeforeReload();
  }
}

void HubWorker::finish(Outcome outcome) {
  RunDisplay display(dialog_, ports_.system);
  if (outcome == Outcome::NotTarget) {
    // Not written, so neither passed nor failed: its own line, its bar as it is.
    HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], not a target: chip type[%d], FW chip type[%d]", i_, dev_.m_ucChipType,
                   options_.m_bMajorType);
    display.console(nformat("The Hub[%d] is not a target of this FW (chip type %d, FW chip type %d)\n", i_,
                            dev_.m_ucChipType, options_.m_bMajorType));
    // success is passed as false, but recordEnd reports the not-target end before it looks at
    // success.
    recordEnd(outcome, false);
    slot_.ucState = CHILD_THREAD_FINISH;
    HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], Finish, bResult=%x", i_, bResult_);
    return;
  }
  // Once the run has timed out no hub is reported as passed.
  if (cancelled()) outcome = Outcome::Failure;
  // A cancelled run has already turned even a success into Failure. End counts as success only for
  // a passed check, since a failed check ends with End and bResult_ cleared.
  const bool success = outcome == Outcome::Success || (outcome == Outcome::End && bResult_ == 1);
  // Only a matching reload sets resultText_, so only reloaded hubs show their result text.
  if (success && !resultText_.empty()) display.hubResult(i_, resultText_);
  if (outcome == Outcome::Failure) bResult_ = 0;
  const char* pass = bResult_ == 1 ? "PASS" : "FAIL";
  // An export writes no firmware: its line says what the hub did.
  const char* task = options_.checksVersion() ? "Check" : options_.exportsRoms() ? "Export" : "Update";
  display.console(nformat("The Hub[%d] FW %s %s \n", i_, task, pass));
  display.hubBar(i_, 100, success ? kGreen : kRed);
  recordEnd(outcome, bResult_ == 1);
  // FINISH is set only after result_ is complete; waiting workers count this state.
  slot_.ucState = CHILD_THREAD_FINISH;
  HBX_WORKER_MSG(L"%s:%d: ucTargetNumber[%d], Finish, bResult=%x", i_, bResult_);
}

void HubWorker::recordEnd(Outcome outcome, bool success) {
  // A failed hub, and one that passed without its reset, holds what its
  // read-back found.
  if (!touched_) {
    // A written hub that was read back but did not pass through a reload takes the file's version,
    // with ReadBack as its source. Otherwise the value reloadAndVerify set, or Unknown, stays.
    versionAfter(report::VersionAfter::Untouched, dev_.m_strFWVersion);
  } else if (readBack_ && (outcome != Outcome::Success || !options_.relinksAfterUpdate())) {
    versionAfter(report::VersionAfter::ReadBack, dialog_.m_strCurFileFWVer);
  }
  // The end is chosen in order: not a target, stopped before any write, passed, and otherwise
  // failed with the recorded code and reason.
  if (outcome == Outcome::NotTarget) {
    endAs("not-target", 0, L"the hub's chip type is not the firmware's");
  } else if (!success && !touched_ && (threads_.writesClosed() || cancelled())) {
    // Stopped before its writes began: the hub holds what it held.
    endAs("not-written", 0, reason_.empty() ? stopCause() + L" before the hub's writes began" : reason_);
  } else if (success) {
    // The passed word names the mode: exported, passed when hubs are written, otherwise checked.
    const char* result = options_.exportsRoms() ? "exported" : options_.writesHubs() ? "passed" : "checked";
    endAs(result, 0, L"");
  } else {
    const wchar_t* fallback = options_.exportsRoms() ? L"exporting the hub's ROM failed" : L"the hub failed";
    // Only a failed end carries code_; the other ends report code 0.
    endAs("failed", code_, reason_.empty() ? fallback : reason_);
  }
}

void HubWorker::endAs(const char* result, int code, const std::wstring& reason) {
  result_.result = result;
  result_.code = code;
  result_.reason = reason;
}

// Only the bar, the slot state and the log change here; result_ is not touched.
void HubWorker::abnormalEnd(std::uint32_t error) {
  RunDisplay display(dialog_, ports_.system);
  display.hubBar(i_, 100, kRed);
  slot_.ucState = CHILD_THREAD_FINISH;
  HBX_WORKER_ERR(L"%s:%d: ucTargetNumber[%d], abnormal end, bResult=%x, ERROR=%s", i_, 0, systemErrorText(error));
}

}  // namespace hbx::update
