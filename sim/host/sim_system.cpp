/*
 * Answers the simulated program's system queries from a SimOsIdentity: version numbers, WOW64
 * state, privileges and restart acceptance. Paths go through WinPaths, whose WOW64 flag the
 * constructor and setIdentity keep equal to the identity's. Failures set the calling thread's last
 * error as the Windows calls would. Console and error text go to the callbacks given at
 * construction, and debug strings go to an optional log file and hook.
 */
#include "sim/host/sim_system.h"

#include <vector>

#include "base/log/format.h"
#include "sim/host/last_error.h"
#include "sim/host/pe_version.h"
#include "sim/host/win_paths.h"

namespace hbx::sim {

SimSystem::SimSystem(WinPaths& paths, std::wstring moduleFileName,
                     std::function<void(const std::string&)> standardOutput,
                     std::function<void(const std::string&)> standardError)
    : paths_(paths),
      moduleFileName_(std::move(moduleFileName)),
      standardOutput_(std::move(standardOutput)),
      standardError_(std::move(standardError)) {
  paths_.setWow64(identity_.wow64());
}

void SimSystem::setDebugLogFile(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> lock(debugMutex_);
  debugLog_.open(file, std::ios::binary | std::ios::app);
}

// For example, capacity 5 with "C:\\a.exe" returns "C:\\a", four characters that leave room for
// the terminator.
std::wstring SimSystem::moduleFileName(std::uint32_t capacity) {
  // GetModuleFileNameW truncates to the buffer (terminator included).
  if (capacity == 0) return L"";
  return moduleFileName_.substr(0, capacity - 1);
}

bool SimSystem::setCurrentDirectory(const std::wstring& path) {
  const auto host = paths_.toHost(path);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) {
    // A path that does not map to the host, or a missing target whose parent exists, gives
    // kFileNotFound. A missing parent gives kPathNotFound.
    setThreadLastError(host && !std::filesystem::exists(host->parent_path(), ec) ? platform::err::kPathNotFound
                                                                                 : platform::err::kFileNotFound);
    return false;
  }
  paths_.setCurrentDirectory(path);
  return true;
}

std::uint32_t SimSystem::lastError() { return threadLastError(); }

std::wstring SimSystem::currentDirectory() { return paths_.currentDirectory(); }

std::wstring SimSystem::tempPath() { return L"C:\\Windows\\Temp\\"; }

std::wstring SimSystem::systemDirectory() { return L"C:\\Windows\\system32"; }

platform::OsVersionInfo SimSystem::versionEx() {
  return {true, identity_.majorVersion, identity_.minorVersion, identity_.buildNumber, identity_.platformId};
}

bool SimSystem::hasIsWow64Process() { return identity_.hasIsWow64Process; }

bool SimSystem::isWow64Process() { return identity_.wow64(); }

bool SimSystem::isWow64Process2(std::uint16_t& processMachine, std::uint16_t& nativeMachine) {
  if (!identity_.hasIsWow64Process2) return false;
  processMachine = identity_.wow64() ? identity_.programMachine : platform::machine::kUnknown;
  nativeMachine = identity_.nativeMachine;
  return true;
}

// The token keeps the calling thread's state before the switch, as Windows'
// does, so that the revert puts that state back.
constexpr std::uintptr_t kTokenWasOn = 0x5157;
constexpr std::uintptr_t kTokenWasOff = 0x5158;

bool SimSystem::disableFsRedirection(std::uintptr_t& token, std::uint32_t& error) {
  // Fails with code 1 unless the identity is WOW64.
  if (!identity_.wow64()) {
    error = 1;  // ERROR_INVALID_FUNCTION on a 32-bit Windows
    setThreadLastError(error);
    return false;
  }
  // Nested calls behave as on Windows: if redirection is already off, the token says so, and the
  // matching revert leaves it off.
  token = paths_.redirectionOff() ? kTokenWasOff : kTokenWasOn;
  paths_.setRedirectionOff(true);
  return true;
}

bool SimSystem::revertFsRedirection(std::uintptr_t token, std::uint32_t& error) {
  // Only the two token values handed out above are accepted; the WOW64 state is not checked here.
  if (token != kTokenWasOn && token != kTokenWasOff) {
    error = platform::err::kInvalidParameter;
    setThreadLastError(error);
    return false;
  }
  paths_.setRedirectionOff(token == kTokenWasOff);
  return true;
}

bool SimSystem::fsRedirectionDisabled() const { return paths_.redirectionOff(); }

void SimSystem::setIdentity(const SimOsIdentity& identity) {
  identity_ = identity;
  paths_.setWow64(identity.wow64());
}

// Always returns true; whether the privilege was granted shows only in the last error.
bool SimSystem::enableShutdownPrivilege(std::uint32_t& lastError) {
  // AdjustTokenPrivileges sets the last error also when it succeeds.
  lastError = identity_.shutdownPrivilegeGranted ? 0 : 1300;  // ERROR_NOT_ALL_ASSIGNED
  setThreadLastError(lastError);
  return true;
}

void SimSystem::setRestartLog(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> lock(restartMutex_);
  restartLog_ = file;
}

bool SimSystem::exitWindows(std::uint32_t flags, std::uint32_t reason) {
  // Recorded only: the simulated computer never restarts this machine.
  ++restartRequests_;
  const bool accepted = identity_.restartAccepted;
  std::lock_guard<std::mutex> lock(restartMutex_);
  if (restartLog_) {
    std::ofstream log(*restartLog_, std::ios::binary | std::ios::app);
    log << nformat("ExitWindowsEx flags=0x%X reason=0x%X accepted=%d\n", flags, reason, accepted ? 1 : 0);
  }
  return accepted;
}

bool SimSystem::fileVersion(const std::wstring& path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
  constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
  const auto host = paths_.toHost(path);
  if (!host) {
    // A path that does not map to the host is reported as path not found.
    setThreadLastError(platform::err::kPathNotFound);
    return false;
  }
  const auto version = readPeFileVersion(*host);
  if (!version) {
    std::error_code ec;
    // A file with no readable version gives 1813 (resource type not found); a missing file gives
    // kFileNotFound.
    setThreadLastError(std::filesystem::exists(*host, ec) ? kErrorResourceTypeNotFound : platform::err::kFileNotFound);
    return false;
  }
  versionMs = version->ms;
  versionLs = version->ls;
  return true;
}

// Only code points below 0x80 or from 0xA0 to 0xFF survive. For example, L"é€" (0xE9, 0x20AC)
// comes back as L"é?".
std::wstring SimSystem::ansiRoundTrip(const std::wstring& text) {
  // Windows-1252 keeps ASCII and the Latin-1 letters; the rest comes back as '?'.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const auto v = static_cast<std::uint32_t>(c);
    out += (v < 0x80 || (v >= 0xA0 && v <= 0xFF)) ? c : L'?';
  }
  return out;
}

void SimSystem::outputDebugString(const std::wstring& text) {
  const std::string utf8 = toUtf8(text);
  {
    std::lock_guard<std::mutex> lock(debugMutex_);
    if (debugLog_.is_open()) {
      debugLog_ << utf8;
      debugLog_.flush();
    }
  }
  // The hook runs after the log write and outside debugMutex_.
  if (debugHook_) debugHook_(utf8);
}

bool SimSystem::allocConsole() {
  consoleAllocated_ = true;
  return true;
}

void SimSystem::freeConsole() { consoleAllocated_ = false; }

void SimSystem::consoleWrite(const std::string& text) {
  // Console output is dropped unless allocConsole was called since the last freeConsole. Error
  // output needs no console.
  if (consoleAllocated_ && standardOutput_) standardOutput_(text);
}

void SimSystem::errorWrite(const std::string& text) {
  if (standardError_) standardError_(text);
}

}  // namespace hbx::sim
