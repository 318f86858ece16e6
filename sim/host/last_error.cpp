/*
 * Wraps the simulated device, hub, SetupAPI, file and process interfaces so that each failing call
 * also records its error in a per-thread last-error value. Calls pass straight through to inner_,
 * and the wrapper returns the inner result unchanged. Each wrapper decides failure from that
 * result: an invalid handle, a false flag, a sentinel value or a non-zero return. A successful
 * call leaves the previous last error in place, so only failures overwrite it. Calls with no
 * failure to report pass through without touching it.
 */
#include "sim/host/last_error.h"

namespace hbx::sim {

namespace {

// One value per thread, so a failure on one thread never changes what another thread reads.
thread_local std::uint32_t t_lastError = 0;

// Makes `error` the thread's last error when `failed`; hands `result` back.
template <class T>
T noted(T result, bool failed, std::uint32_t error) {
  // On success the previous value is kept rather than cleared.
  if (failed) setThreadLastError(error);
  return result;
}

// LoadLibraryW of a library the system does not have.
constexpr std::uint32_t kErrorModNotFound = 126;

}  // namespace

std::uint32_t threadLastError() { return t_lastError; }
void setThreadLastError(std::uint32_t error) { t_lastError = error; }

// Device I/O.

platform::OpenResult LastErrorDeviceIo::openDevice(const std::wstring& name, std::uint32_t desiredAccess,
                                                   std::uint32_t shareMode, std::uint32_t flags) {
  const platform::OpenResult r = inner_.openDevice(name, desiredAccess, shareMode, flags);
  // An open counts as failed only when the handle is invalid, and r.error is recorded then.
  return noted(r, r.handle == platform::kInvalidHandle, r.error);
}

platform::OsHandle LastErrorDeviceIo::createEvent(bool manualReset, bool initialState) {
  // Passed through; the wrapper does not set the last error here.
  return inner_.createEvent(manualReset, initialState);
}

platform::IoctlStart LastErrorDeviceIo::deviceIoControl(platform::OsHandle device, std::uint32_t code,
                                                        const std::uint8_t* in, std::uint32_t inLength,
                                                        std::uint8_t* out, std::uint32_t outLength,
                                                        platform::OsHandle event, platform::OverlappedSlot& slot) {
  // A request that goes pending also answers FALSE, with ERROR_IO_PENDING.
  const platform::IoctlStart r = inner_.deviceIoControl(device, code, in, inLength, out, outLength, event, slot);
  // A pending request is also recorded as a failure, so a caller that reads the last error after
  // FALSE sees the pending code rather than a stale one.
  return noted(r, !r.returnedTrue, r.error);
}

std::uint32_t LastErrorDeviceIo::waitForEvent(platform::OsHandle event, std::uint32_t ms) {
  const std::uint32_t r = inner_.waitForEvent(event, ms);
  // The inner wait reports no error code, so a failed wait is always recorded as an invalid
  // handle.
  return noted(r, r == platform::wait::kFailed, platform::err::kInvalidHandle);
}

bool LastErrorDeviceIo::getOverlappedResult(platform::OsHandle device, platform::OverlappedSlot& slot,
                                            std::uint32_t& bytes, std::uint32_t& error) {
  const bool ok = inner_.getOverlappedResult(device, slot, bytes, error);
  // The error out-parameter both reaches the caller and becomes the last error when the result is
  // false.
  return noted(ok, !ok, error);
}

// Closing reports nothing, so the last error is left as it was.
void LastErrorDeviceIo::closeHandle(platform::OsHandle handle) { inner_.closeHandle(handle); }

// Hub I/O.

platform::OpenResult LastErrorHubIo::openHub(const std::wstring& path, std::uint32_t desiredAccess,
                                             std::uint32_t shareMode) {
  const platform::OpenResult r = inner_.openHub(path, desiredAccess, shareMode);
  // Same rule as openDevice: failure is judged only by an invalid handle.
  return noted(r, r.handle == platform::kInvalidHandle, r.error);
}

platform::HubIoctlResult LastErrorHubIo::hubIoctl(platform::OsHandle hub, std::uint32_t code,
                                                  std::vector<std::uint8_t>& inOut) {
  const platform::HubIoctlResult r = inner_.hubIoctl(hub, code, inOut);
  // The buffer is passed by reference, so inner_ may rewrite it whether or not the call succeeds.
  return noted(r, !r.ok, r.error);
}

void LastErrorHubIo::closeHub(platform::OsHandle hub) { inner_.closeHub(hub); }

// SetupAPI.

platform::OsHandle LastErrorSetupApi::getClassDevs(const platform::Guid& interfaceClass) {
  // The wrapper records no error for a failed list.
  return inner_.getClassDevs(interfaceClass);
}

bool LastErrorSetupApi::enumDeviceInterface(platform::OsHandle list, const platform::Guid& interfaceClass,
                                            std::uint32_t index, platform::DeviceInterfaceInfo& info) {
  const bool found = inner_.enumDeviceInterface(list, interfaceClass, index, info);
  // End of enumeration becomes "no more items". A found interface whose detail could not be read
  // still returns true, but records info.error, so the caller must check detailOk.
  if (!found) setThreadLastError(platform::err::kNoMoreItems);
  else if (!info.detailOk) setThreadLastError(info.error);
  return found;
}

platform::PropertyValue LastErrorSetupApi::deviceRegistryProperty(platform::OsHandle list,
                                                                  const platform::DeviceInfoData& device,
                                                                  std::uint32_t property, std::uint32_t bufferBytes) {
  platform::PropertyValue r = inner_.deviceRegistryProperty(list, device, property, bufferBytes);
  // The result is returned as is, including its error field.
  if (!r.ok) setThreadLastError(r.error);
  return r;
}

bool LastErrorSetupApi::setPropChangeParams(platform::OsHandle list, const platform::DeviceInfoData& device,
                                            std::uint32_t stateChange, std::uint32_t scope, std::uint32_t hwProfile,
                                            std::uint32_t& error) {
  const bool ok = inner_.setPropChangeParams(list, device, stateChange, scope, hwProfile, error);
  // Both calls share the pattern: the out-parameter error is recorded only when the call fails.
  return noted(ok, !ok, error);
}

bool LastErrorSetupApi::callClassInstallerPropChange(platform::OsHandle list, const platform::DeviceInfoData& device,
                                                     std::uint32_t& error) {
  const bool ok = inner_.callClassInstallerPropChange(list, device, error);
  return noted(ok, !ok, error);
}

// Passed through without touching the last error.
void LastErrorSetupApi::destroyList(platform::OsHandle list) { inner_.destroyList(list); }

// Files.

platform::OpenResult LastErrorFiles::createFile(const std::wstring& path, std::uint32_t access, std::uint32_t shareMode,
                                                std::uint32_t creation, std::uint32_t flags) {
  const platform::OpenResult r = inner_.createFile(path, access, shareMode, creation, flags);
  // Failure is judged by an invalid handle, as for device and hub opens.
  return noted(r, r.handle == platform::kInvalidHandle, r.error);
}

platform::FileIoResult LastErrorFiles::readFile(platform::OsHandle file, std::uint8_t* buffer, std::uint32_t length) {
  const platform::FileIoResult r = inner_.readFile(file, buffer, length);
  // Reads and writes fail only when ok is false. A short count with ok true is passed on without
  // any error.
  return noted(r, !r.ok, r.error);
}

platform::FileIoResult LastErrorFiles::writeFile(platform::OsHandle file, const std::uint8_t* data,
                                                 std::uint32_t length) {
  const platform::FileIoResult r = inner_.writeFile(file, data, length);
  return noted(r, !r.ok, r.error);
}

bool LastErrorFiles::fileSize(platform::OsHandle file, std::int64_t& size, std::uint32_t& error) {
  const bool ok = inner_.fileSize(file, size, error);
  // size is whatever inner_ left, even on failure.
  return noted(ok, !ok, error);
}

// Passed through; nothing is recorded.
void LastErrorFiles::closeFile(platform::OsHandle file) { inner_.closeFile(file); }

bool LastErrorFiles::deleteFile(const std::wstring& path, std::uint32_t& error) {
  const bool ok = inner_.deleteFile(path, error);
  // The four path operations below all follow the same rule: false records the out-parameter
  // error.
  return noted(ok, !ok, error);
}

bool LastErrorFiles::moveFileReplacing(const std::wstring& from, const std::wstring& to, std::uint32_t& error) {
  const bool ok = inner_.moveFileReplacing(from, to, error);
  return noted(ok, !ok, error);
}

bool LastErrorFiles::createDirectory(const std::wstring& path, std::uint32_t& error) {
  const bool ok = inner_.createDirectory(path, error);
  return noted(ok, !ok, error);
}

bool LastErrorFiles::removeDirectory(const std::wstring& path, std::uint32_t& error) {
  const bool ok = inner_.removeDirectory(path, error);
  return noted(ok, !ok, error);
}

int LastErrorFiles::access(const std::wstring& path, int mode, int& crtErrno, std::uint32_t& error) {
  const int r = inner_.access(path, mode, crtErrno, error);
  // Any non-zero return counts as failure. crtErrno goes back to the caller only, while error
  // becomes the last error.
  return noted(r, r != 0, error);
}

std::uint32_t LastErrorFiles::fileAttributes(const std::wstring& path, std::uint32_t& error) {
  const std::uint32_t a = inner_.fileAttributes(path, error);
  // Failure here is the invalid-attributes sentinel, not a separate flag.
  return noted(a, a == platform::attr::kInvalidAttributes, error);
}

// Processes.

bool LastErrorProcesses::processStatusAvailable() {
  const bool ok = inner_.processStatusAvailable();
  // A missing process-status library is recorded as "module not found" (126), as if loading it had
  // failed.
  return noted(ok, !ok, kErrorModNotFound);
}

std::optional<std::vector<std::uint32_t>> LastErrorProcesses::enumProcesses(std::uint32_t capacity) {
  // The process queries and the current id are passed through, and the wrapper never records an
  // error for them.
  return inner_.enumProcesses(capacity);
}

std::optional<std::wstring> LastErrorProcesses::processBaseName(std::uint32_t pid) {
  return inner_.processBaseName(pid);
}

std::uint32_t LastErrorProcesses::currentProcessId() { return inner_.currentProcessId(); }

bool LastErrorProcesses::terminateProcess(std::uint32_t pid, std::uint32_t exitCode, bool& opened,
                                          std::uint32_t& error) {
  const bool ok = inner_.terminateProcess(pid, exitCode, opened, error);
  // opened is still reported when termination fails, so a caller can tell a refused open apart
  // from a failed termination.
  return noted(ok, !ok, error);
}

bool LastErrorProcesses::requestStop(std::uint32_t pid, std::uint32_t& error) {
  const bool ok = inner_.requestStop(pid, error);
  return noted(ok, !ok, error);
}

platform::ProcessLaunch LastErrorProcesses::createProcessAndWait(const std::wstring& commandLine,
                                                                 const std::wstring& currentDirectory,
                                                                 std::uint32_t waitMs) {
  const platform::ProcessLaunch r = inner_.createProcessAndWait(commandLine, currentDirectory, waitMs);
  // Both launch paths count failure by started alone. A process that started but timed out in the
  // wait records nothing.
  return noted(r, !r.started, r.error);
}

platform::ProcessLaunch LastErrorProcesses::shellExecuteAndWait(const std::wstring& file,
                                                                const std::wstring& parameters, std::uint32_t waitMs) {
  const platform::ProcessLaunch r = inner_.shellExecuteAndWait(file, parameters, waitMs);
  return noted(r, !r.started, r.error);
}

}  // namespace hbx::sim
