// Host services of the utility object: path test, registry, OS code,
// processes, restart, file version, ANSI round trip, the run's locks.
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "base/log/message_line.h"
#include "hub/hub_utility.h"
#include "platform/handles.h"

namespace hbx {

namespace {

constexpr const wchar_t* kProgramName = L"8634FWUpgradeTool";
// Size of the scratch buffer that every registry read fills. A value longer than this counts as a
// failed read (the check after queryValue), and the caller's buffer is left untouched.
constexpr std::size_t kRegistryWorkBytes = 8192;
// The most process ids asked of enumProcesses. The scan also walks no more than this many, even if
// the returned list is longer.
constexpr std::uint32_t kProcessTableEntries = 1024;
constexpr std::size_t kBaseNameChars = 260;
constexpr std::uint32_t kEwxRebootForce = 6;  // EWX_REBOOT | EWX_FORCE
// The key from which GetOSVersion reads the major version number and the build number.
constexpr const wchar_t* kCurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// One walk of the process list for DetectProcess and GetProcessID.
struct ProcessScan {
  // Done covers both "found" and "none found"; the caller tells them apart by count or firstOther.
  // The other two outcomes mean no process was examined.
  enum class Outcome { Done, NoLibrary, EnumFailed };
  Outcome outcome = Outcome::Done;
  // With stopAtFirstOther this counts only the matches up to and including the one that ended the
  // scan. The caller's own process is counted whenever its name matches.
  int count = 0;                 // matching processes
  std::uint32_t firstOther = 0;  // first match that is not the caller
};

// Walks the ids in list order and compares each base name with `name` by exact, case-sensitive
// equality. Example with stopAtFirstOther: ids [own, 900], both named `name`. The own id raises
// count to 1 and is skipped as the caller. 900 raises count to 2, becomes firstOther, and the scan
// returns.
ProcessScan scanProcesses(platform::ProcessPort& processes, const std::wstring& name, bool stopAtFirstOther) {
  ProcessScan scan;
  if (!processes.processStatusAvailable()) {
    scan.outcome = ProcessScan::Outcome::NoLibrary;
    return scan;
  }
  const auto ids = processes.enumProcesses(kProcessTableEntries);
  if (!ids) {
    scan.outcome = ProcessScan::Outcome::EnumFailed;
    return scan;
  }
  const std::uint32_t own = processes.currentProcessId();
  // The smaller of the returned length and the table size, so a longer list is cut at 1024
  // entries.
  const std::size_t listed = ids->size() < kProcessTableEntries ? ids->size() : kProcessTableEntries;
  for (std::size_t i = 0; i < listed; ++i) {
    const std::uint32_t pid = (*ids)[i];
    std::optional<std::wstring> baseName = processes.processBaseName(pid);
    // Processes that cannot be opened or listed are never counted.
    if (!baseName) continue;
    // GetModuleBaseNameW fills a buffer of 260 characters.
    if (baseName->size() > kBaseNameChars - 1) baseName->resize(kBaseNameChars - 1);
    if (*baseName != name) continue;
    ++scan.count;
    // Only the stopping mode returns early. Without it every listed process is compared, and
    // firstOther stays 0.
    if (stopAtFirstOther && pid != own) {
      scan.firstOther = pid;
      return scan;
    }
  }
  return scan;
}

// Registry statuses are signed, but the log and systemErrorText take unsigned codes. A negative
// status wraps, e.g. -1 becomes 0xFFFFFFFF.
std::uint32_t toUnsigned(std::int32_t status) { return static_cast<std::uint32_t>(status); }

}  // namespace

// Atomic stores, so workers that call nShowPlainMessage can read the modes without taking a lock.
void CHubUtility::setUnattendedMode(bool silent, bool console) {
  m_bSilentMode.store(silent);
  m_bConsoleMode.store(console);
}

int CHubUtility::nShowPlainMessage(const std::wstring& text) {
  // The box is shown only when neither mode is set. Either mode alone sends the text to the log
  // and to errorWrite instead.
  if (!m_bConsoleMode.load() && !m_bSilentMode.load()) {
    return ports_.windows.messageBox(text, kProgramName, platform::mb::kOk);
  }
  // Unattended: nobody would press the button, and standard output carries
  // only the console lines scripts parse.
  HBX_LOG_ERR(L"%s:%d: %s", text);
  ports_.system.errorWrite(strSuppressedMessageLine(kProgramName, text));
  // The unattended path answers as if OK had been pressed, so callers that branch on the button
  // behave the same either way.
  return platform::idanswer::kOk;
}

namespace {
// _waccess mode of a file that is only read.
constexpr int kAccessRead = 4;
}  // namespace

// Mode 4 asks only for read access, and regularFileOnly turns away folders, pipes and devices,
// which a source file must not be.
bool CHubUtility::bCheckSourceFileExists(const std::wstring& strFilePath, std::uint8_t bShowMsg) {
  return bCheckFilePathExists(strFilePath, bShowMsg, kAccessRead, true);
}

// Three checks in order: existence (mode 0), regular file when asked, then `accessMode`. Each
// failure logs, shows a box only when bShowMsg is exactly 1, and returns false. crtErrno and error
// carry the latest call's values into the catch block's log.
bool CHubUtility::bCheckFilePathExists(const std::wstring& strFilePath, std::uint8_t bShowMsg, int accessMode,
                                       bool regularFileOnly) {
  int crtErrno = 0;
  std::uint32_t error = 0;
  try {
    if (ports_.files.access(strFilePath, 0, crtErrno, error) != 0) {
      HBX_LOG_ERR(L"%s:%d: bCheckFilePathExists: Not Exist , strFilePath : %s , err : %d , dwErrorCode %s", strFilePath,
                  crtErrno, systemErrorText(error));
      if (bShowMsg == 1) nShowPlainMessage(strFilePath + L" File/Path Not Exist");
      return false;
    }
    if (regularFileOnly && !platform::bIsRegularFile(ports_.files, strFilePath, error)) {
      HBX_LOG_ERR(L"%s:%d: bCheckFilePathExists: Not a File , strFilePath : %s , dwErrorCode %d", strFilePath, error);
      // It is there: the user is told what it is rather than that it is missing.
      const std::uint32_t attributes = ports_.files.fileAttributes(strFilePath, error);
      // Unreadable attributes count as "not a folder", so the message then says pipe or device.
      const bool folder = attributes != platform::attr::kInvalidAttributes && (attributes & platform::attr::kDirectory);
      if (bShowMsg == 1)
        nShowPlainMessage(strFilePath + (folder ? L" is a folder, not a file" : L" is a pipe or device, not a file"));
      return false;
    }
    if (ports_.files.access(strFilePath, accessMode, crtErrno, error) != 0) {
      HBX_LOG_ERR(L"%s:%d: bCheckFilePathExists: Not Read/Write , strFilePath : %s , err : %d , dwErrorCode %s",
                  strFilePath, crtErrno, systemErrorText(error));
      if (bShowMsg == 1) nShowPlainMessage(strFilePath + L" File/Path Not Read/Write");
      return false;
    }
    return true;
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: bCheckFilePathExists: strFilePath : %s , err : %d , dwErrorCode %s", strFilePath, crtErrno,
                systemErrorText(error));
    if (bShowMsg == 1) nShowPlainMessage(strFilePath + L" File/Path Not Exist");
    return false;
  }
}

// The result depends only on the deletion. After a successful open the key is flushed and closed
// even when the deletion failed; an open that fails returns before any close.
bool CHubUtility::bRegistryDeleteValue(const std::wstring& wSubKey, const std::wstring& wKeyName) {
  platform::RegistryPort& registry = ports_.registry;
  const platform::RegOpenResult opened = registry.openKey(wSubKey, platform::keyaccess::kWrite);
  if (opened.status != 0) {
    HBX_LOG_ERR(L"%s:%d: RegOpenKeyExW fail, szSubKeyHub3=%ws, dwErrorCode=%d", wSubKey, toUnsigned(opened.status));
    return false;
  }
  const std::int32_t status = registry.deleteValue(opened.key, wKeyName);
  if (status != 0)
    HBX_LOG_ERR(L"%s:%d: RegDeleteValue fail, szKeyName[%ws], dwErrorCode%d", wKeyName, toUnsigned(status));
  registry.flushKey(opened.key);
  registry.closeKey(opened.key);
  return status == 0;
}

// Any non-zero `write` selects the write path, which opens with write access. Zero reads with read
// access. `type` picks the byte layout in both directions.
bool CHubUtility::bRegistryReadWrite(const std::wstring& wSubKey, const std::wstring& wKeyName, void* data,
                                     std::uint8_t write, std::uint8_t type) {
  platform::RegistryPort& registry = ports_.registry;
  if (write != 0) {
    const platform::RegOpenResult opened = registry.openKey(wSubKey, platform::keyaccess::kWrite);
    if (opened.status != 0) {
      HBX_LOG_ERR(L"%s:%d: RegCreateKeyEx fail, szSubKeyHub3=%s, dwErrorCode=%s", wSubKey,
                  systemErrorText(toUnsigned(opened.status)));
      return false;
    }
    const platform::RegistryKey key(registry, opened.key);
    bool result = true;
    if (type == platform::regtype::kDword) {
      // Callers keep a number from 0 to 255 in the first two bytes.
      std::uint16_t unit = 0;
      // Only the first two bytes of `data` are read. Example: bytes 2A 00 give unit 42, stored as
      // the double word 2A 00 00 00, that is 42. The buffer's upper two bytes never reach the
      // registry.
      std::memcpy(&unit, data, sizeof unit);
      const std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(unit & 0xFF),
                                            static_cast<std::uint8_t>(unit >> 8), 0, 0};
      const std::int32_t status = registry.setValue(key.get(), wKeyName, platform::regtype::kDword, bytes);
      if (status != 0) {
        HBX_LOG_ERR(L"%s:%d: RegSetValueEx fail, lResult%s, szKeyName[%ws], dwErrorCode%s", systemErrorText(status),
                    wKeyName, systemErrorText(toUnsigned(status)));
        result = false;
      }
    } else {
      // Only REG_DWORD values are ever written; anything else is refused
      // rather than reported as written.
      HBX_LOG_ERR(L"%s:%d: RegSetValueEx unsupported type[%d], szKeyName[%ws]", type, wKeyName);
      result = false;
    }
    // Flushed whether or not setValue succeeded, so an earlier successful write in the same key is
    // pushed out too.
    registry.flushKey(key.get());
    return result;
  }

  const platform::RegOpenResult opened = registry.openKey(wSubKey, platform::keyaccess::kRead);
  if (opened.status != 0) {
    HBX_LOG_ERR(L"%s:%d: RegOpenKeyExW fail, szSubKeyHub3=%ws, dwErrorCode=%s", wSubKey,
                systemErrorText(toUnsigned(opened.status)));
    return false;
  }
  const platform::RegistryKey key(registry, opened.key);
  std::vector<std::uint8_t> work(kRegistryWorkBytes, 0);
  const platform::RegQueryResult query = registry.queryValue(key.get(), wKeyName, work);
  // A missing value, a failed query or an oversized value all return false before `data` is
  // written.
  if (query.status != 0 || query.size > work.size()) return false;
  if (type == platform::regtype::kDword) {
    // The caller's buffer holds one double word.
    const std::size_t bytes = query.size < 4 ? query.size : 4;
    std::memcpy(data, work.data(), bytes);
  } else {
    // Zero characters become spaces, so a list reads as one text.
    auto* text = static_cast<wchar_t*>(data);
    // Bytes are paired little-endian, and an odd last byte is dropped. The count is capped at
    // kRegistryTextChars - 1 so the terminator still fits. Example: a list stored as A\0B\0\0
    // comes back as "A B  ".
    std::size_t units = query.size / 2;
    if (units > kRegistryTextChars - 1) units = kRegistryTextChars - 1;
    for (std::size_t i = 0; i < units; ++i) {
      const auto unit = static_cast<std::uint16_t>(work[2 * i] | (work[2 * i + 1] << 8));
      text[i] = unit == 0 ? L' ' : static_cast<wchar_t>(unit);
    }
    text[units] = L'\0';
  }
  return true;
}

// Codes returned: 255 when the platform is not NT or the version falls outside the handled range;
// 1 or 2 for major version 5 (2 only for minor 1); 4, 8, 16 or 32 for 6.0 to 6.3; and 64 when the
// registry shows major 10 or build 10000 or above while the API reports 6.x.
std::uint8_t CHubUtility::GetOSVersion() {
  std::uint32_t majorValue = 0;
  wchar_t buildText[kRegistryTextChars] = {};
  // A failed read leaves majorValue at 0 and buildText empty. wcstoul then yields 0, so neither
  // value can select code 64.
  bRegistryReadWrite(kCurrentVersionKey, L"CurrentMajorVersionNumber", &majorValue, 0, platform::regtype::kDword);
  bRegistryReadWrite(kCurrentVersionKey, L"CurrentBuildNumber", buildText, 0, platform::regtype::kSz);
  const std::uint32_t curMajor = majorValue & 0xFFFF;
  const auto curBuild = static_cast<std::uint32_t>(std::wcstoul(buildText, nullptr, 10));

  platform::OsVersionInfo info = ports_.system.versionEx();
  // A failed query is zeroed, so the checks below see platform 0 and version 0.0 rather than
  // fields a failed call may have left half-filled.
  if (!info.ok) info = platform::OsVersionInfo{false, 0, 0, 0, 0};
  HBX_LOG_MSG(L"%s:%d:  !! dwCurMajorVer=[%d], dwCurBuildNumber=[%d]", curMajor, curBuild);

  if (info.platformId != platform::kVerPlatformWin32Nt) return 255;
  if (info.majorVersion == 5) return info.minorVersion == 1 ? 2 : 1;
  if (info.majorVersion != 6 || info.minorVersion > 3) return 255;
  // The registry outranks versionEx here. Example: versionEx says 6.2 but
  // CurrentMajorVersionNumber is 10, so the result is 64, not 16.
  if (curMajor == 10 || curBuild >= 10000) return 64;
  switch (info.minorVersion) {
    case 0: return 4;
    case 1: return 8;
    case 2: return 16;
    default: return 32;
  }
}

// False both when the query function is absent and when the query throws. Only the throw is
// logged.
bool CHubUtility::IsWow64() {
  try {
    if (!ports_.system.hasIsWow64Process()) return false;
    return ports_.system.isWow64Process();
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d:  dwErrorCode %s", systemErrorText(ports_.system.lastError()));
    return false;
  }
}

// Preference order: IsWow64Process2's native machine; else a build that is not i386 reports its
// own machine; else an i386 build reports amd64 under WOW64 and i386 otherwise.
std::uint16_t CHubUtility::uNativeMachine() {
  std::uint16_t processMachine = platform::machine::kUnknown;
  std::uint16_t nativeMachine = platform::machine::kUnknown;
  if (ports_.system.isWow64Process2(processMachine, nativeMachine)) return nativeMachine;
  if (ports_.system.programMachine() != platform::machine::kI386) return ports_.system.programMachine();
  return IsWow64() ? platform::machine::kAmd64 : platform::machine::kI386;
}

// Returns how many processes match, including the caller itself. Any failure returns 0, the same
// as none found.
int CHubUtility::DetectProcess(const std::wstring& pName) {
  try {
    const ProcessScan scan = scanProcesses(ports_.processes, pName, false);
    switch (scan.outcome) {
      case ProcessScan::Outcome::NoLibrary:
        HBX_LOG_ERR(L"%s:%d: DetectProcess: hPsApi = NULL , hPsApi : %x , pName : %s , dwErrorCode %s", 0, pName,
                    systemErrorText(ports_.system.lastError()));
        return 0;
      case ProcessScan::Outcome::EnumFailed:
        HBX_LOG_ERR(L"%s:%d: DetectProcess: EnumProcesses = FAIL , pName : %s , dwErrorCode %s", pName,
                    systemErrorText(ports_.system.lastError()));
        return 0;
      case ProcessScan::Outcome::Done: break;
    }
    return scan.count;
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: DetectProcess: pName : %s , dwErrorCode %s", pName,
                systemErrorText(ports_.system.lastError()));
    return 0;
  }
}

// The id of the first matching process that is not the caller. 0 means none was found or the scan
// failed.
std::uint32_t CHubUtility::GetProcessID(const std::wstring& pName) {
  try {
    const ProcessScan scan = scanProcesses(ports_.processes, pName, true);
    switch (scan.outcome) {
      case ProcessScan::Outcome::NoLibrary:
        HBX_LOG_ERR(L"%s:%d: GetProcessID: hPsApi = NULL , hPsApi : %x , pName : %s , dwErrorCode %s", 0, pName,
                    systemErrorText(ports_.system.lastError()));
        return 0;
      case ProcessScan::Outcome::EnumFailed:
        HBX_LOG_ERR(L"%s:%d: GetProcessID: EnumProcesses = FAIL , pName : %s , dwErrorCode %s", pName,
                    systemErrorText(ports_.system.lastError()));
        return 0;
      case ProcessScan::Outcome::Done: break;
    }
    return scan.firstOther;
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: GetProcessID: pName : %s , dwErrorCode %s", pName, systemErrorText(ports_.system.lastError()));
    return 0;
  }
}

// `opened` tells apart a process that could not be opened (logged, false) from one that was opened
// but failed to terminate (false, not logged).
bool CHubUtility::KillProcess(std::uint32_t pId, std::uint32_t exitCode) {
  bool opened = false;
  std::uint32_t error = 0;
  const bool terminated = ports_.processes.terminateProcess(pId, exitCode, opened, error);
  if (!opened) {
    HBX_LOG_ERR(L"%s:%d: KillProcess: hProcess = NULL , pId:%x , exitCode:%x , dwErrorCode:%s", pId, exitCode,
                systemErrorText(error));
    return false;
  }
  return terminated;
}

bool CHubUtility::StopProcess(std::uint32_t pId, const std::wstring& pName, std::uint32_t exitCode,
                              std::uint32_t waitMs) {
  // How often the wait looks whether the process is gone.
  constexpr std::uint32_t kGonePollMs = 100;
  platform::ProcessPort& processes = ports_.processes;
  // Compares the base name, so a pid that vanished (no name) or was reused by another image counts
  // as gone.
  const auto running = [&] { return processes.processBaseName(pId) == pName; };
  std::uint32_t error = 0;
  if (processes.requestStop(pId, error)) {
    HBX_LOG_MSG(L"%s:%d: StopProcess: pId:%x asked to stop, waiting up to %d ms", pId, waitMs);
    // Sleeps in 100 ms steps while the process still runs. Example: waitMs 250 polls at 0, 100 and
    // 200, so up to 300 ms are slept before the final check.
    for (std::uint32_t waited = 0; waited < waitMs && running(); waited += kGonePollMs) {
      ports_.clock.sleepMs(kGonePollMs);
    }
    // Checked once more after the loop, so a process that ends during the last sleep is not ended
    // outright.
    if (!running()) return true;
    HBX_LOG_ERR(L"%s:%d: StopProcess: pId:%x still runs after %d ms: ended outright", pId, waitMs);
  } else {
    HBX_LOG_ERR(L"%s:%d: StopProcess: pId:%x cannot be asked to stop, dwErrorCode:%s: ended outright", pId,
                systemErrorText(error));
  }
  return KillProcess(pId, exitCode);
}

// Returns 1 only when the reboot call itself reports success. A privilege that could not be
// enabled or was not granted gives 0.
int CHubUtility::bRebootSystem() {
  std::uint32_t lastError = 0;
  if (!ports_.system.enableShutdownPrivilege(lastError)) return 0;
  // The adjustment reports success even when the privilege was not granted;
  // only a last error of 0 means it really was.
  if (lastError != 0) return 0;
  return ports_.system.exitWindows(kEwxRebootForce, 0) ? 1 : 0;
}

std::wstring CHubUtility::vGetFileVersionInfo(const std::wstring& path) {
  try {
    std::uint32_t ms = 0;
    std::uint32_t ls = 0;
    if (!ports_.system.fileVersion(path, ms, ls)) return L"";
    return wformat(L"%d.%d.%d.%d", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: vGetFileVersionInfo fail, dwErrorCode : %s", systemErrorText(ports_.system.lastError()));
    return L"";
  }
}

std::wstring CHubUtility::WideStrToMultiStr(const std::wstring& text) {
  try {
    // Returns the text after converting it to the ANSI code page and back. An exception gives an
    // empty string, indistinguishable from empty input.
    return ports_.system.ansiRoundTrip(text);
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: WideStrToMultiStr , dwErrorCode %s", systemErrorText(ports_.system.lastError()));
    return L"";
  }
}

void CHubUtility::vInitializeCriticalSection() {
  // The mutexes exist for the object's whole life and cannot fail to be
  // made; a new run only marks them as in use.
  m_bLocksInitialized.store(true);
  HBX_LOG_MSG(L"%s:%d: Utility: locks ready");
}

void CHubUtility::vDeleteCriticalSection() {
  // A lock is never destroyed under a thread that may hold it: the mutexes
  // live as long as the object. A lock still held here means a worker left
  // its section without releasing it; report it. The caller holds none.
  struct Named {
    std::mutex& lock;
    const wchar_t* name;
  };
  // The six run locks paired with their names for the log. The list must be kept in step with the
  // mutex members declared in the class.
  const Named locks[] = {
      {m_UpdateConfigurationCriticalSection, L"m_UpdateConfigurationCriticalSection"},
      {m_UpdateFirmwareCriticalSection, L"m_UpdateFirmwareCriticalSection"},
      {m_CPURSTCriticalSection, L"m_CPURSTCriticalSection"},
      {m_EnumCriticalSection, L"m_EnumCriticalSection"},
      {m_VerifyFWCriticalSection, L"m_VerifyFWCriticalSection"},
      {m_ThreadCriticalSection, L"m_ThreadCriticalSection"},
  };
  for (const Named& entry : locks) {
    // try_lock is used only as a test of whether the lock is free; a success is undone at once, so
    // the mutex is left as it was found.
    if (entry.lock.try_lock()) {
      entry.lock.unlock();
    } else {
      HBX_LOG_ERR(L"%s:%d: Utility: DeleteCriticalSection %s still held", entry.name);
    }
  }
  // Cleared even when a lock was reported held. bLocksInitialized then reads false until the next
  // vInitializeCriticalSection.
  m_bLocksInitialized.store(false);
}

bool CHubUtility::bWait5Seconds() {
  // A fixed 5000 ms on the injected clock, with no early wake, and the result is always true.
  ports_.clock.sleepMs(5000);
  return true;
}

}  // namespace hbx
