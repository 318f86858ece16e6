/*
 * Simulates the filter driver's device I/O on the bench. openDevice and createEvent hand out
 * handles from one counter into a map guarded by handlesMutex_. deviceIoControl runs each request
 * against the hub chip at once under the bench lock, traces it, performs any injected side
 * effects, then stores the reply and a completion time in the caller's OVERLAPPED storage and on
 * the event, and reports the request as pending. waitForEvent and getOverlappedResult then wait on
 * the simulated clock for that time, while a stuck request ends only through cancelIo or
 * closeHandle.
 */
#include "sim/hub/filter_driver.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "hub/device/filter_protocol.h"
#include "sim/host/last_error.h"
#include "sim/host/sim_clock.h"

namespace hbx::sim {

namespace {

// Marks a slot filled by deviceIoControl; getOverlappedResult refuses any slot without it.
constexpr std::uint32_t kSlotMagic = 0x51A7C0DE;

// What a pending request keeps in the caller's OVERLAPPED storage.
struct PendingRequest {
  std::uint32_t magic;
  std::uint32_t error;
  std::uint32_t bytes;
  std::int64_t completesAt;  // simulated ticks; kNever: until it is cancelled
};
constexpr std::int64_t kNever = -1;
constexpr std::uint32_t kOperationAborted = 995;  // ERROR_OPERATION_ABORTED
constexpr std::uint32_t kStuckPollMs = 10;
static_assert(sizeof(PendingRequest) <= sizeof(platform::OverlappedSlot::storage));

}  // namespace

SimDeviceIo::SimDeviceIo(SimClock& clock, hub::HubBench& bench) : clock_(clock), bench_(bench) {}

hub::Ticks SimDeviceIo::now() { return clock_.performanceCounter(); }

platform::OpenResult SimDeviceIo::openDevice(const std::wstring& name, std::uint32_t, std::uint32_t,
                                             std::uint32_t flags) {
  hub::HubChip* chip = nullptr;
  hub::Connection connection = hub::Connection::Usb3;
  {
    std::lock_guard<std::mutex> lock(bench_.mutex());
    // A missing driver, an unknown name and an absent hub all fail the same way.
    if (!bench_.driverInstalled()) return {platform::kInvalidHandle, hub::simerr::kFileNotFound};
    chip = bench_.findObject(name, connection);
    if (chip == nullptr) return {platform::kInvalidHandle, hub::simerr::kFileNotFound};
    hub::HubBench::Access access(bench_, *chip);  // whether it has power is kept with the hub
    if (!chip->present(now())) return {platform::kInvalidHandle, hub::simerr::kFileNotFound};
    if (chip->faults().openError != 0) return {platform::kInvalidHandle, chip->faults().openError};
  }
  std::lock_guard<std::mutex> lock(handlesMutex_);
  const platform::OsHandle handle = nextHandle_++;
  // The overlapped flag is kept because deviceIoControl refuses handles opened without it.
  handles_[handle] = OpenObject{chip, connection, (flags & platform::fileflag::kOverlapped) != 0, false};
  return {handle, 0};
}

platform::OsHandle SimDeviceIo::createEvent(bool, bool initialState) {
  // When event creation is set to fail, the thread's last error is set and a null handle returned.
  if (eventsFail_) {
    setThreadLastError(platform::err::kNotEnoughMemory);
    return platform::kNullHandle;
  }
  std::lock_guard<std::mutex> lock(handlesMutex_);
  const platform::OsHandle handle = nextHandle_++;
  OpenObject event;
  event.isEvent = true;
  // An event created set, with no request attached, satisfies every wait at once.
  event.initiallySet = initialState;
  handles_[handle] = event;
  return handle;
}

platform::IoctlStart SimDeviceIo::deviceIoControl(platform::OsHandle device, std::uint32_t code, const std::uint8_t* in,
                                                  std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength,
                                                  platform::OsHandle event, platform::OverlappedSlot& slot) {
  OpenObject object;
  {
    std::lock_guard<std::mutex> lock(handlesMutex_);
    const auto found = handles_.find(device);
    const auto ev = handles_.find(event);
    // An event handle passed as the device is refused like an unknown one.
    if (found == handles_.end() || found->second.isEvent) return {false, 6};  // ERROR_INVALID_HANDLE
    // The driver completes asynchronously: without an overlapped handle and an
    // event the request could not be waited for.
    if (!found->second.overlapped || ev == handles_.end() || !ev->second.isEvent)
      return {false, hub::simerr::kInvalidParameter};
    object = found->second;
  }
  std::lock_guard<std::mutex> lock(bench_.mutex());
  const hub::Ticks start = now();
  hub::Reply reply;
  {
    hub::HubBench::Access access(bench_, *object.chip);
    reply = object.chip->request(object.connection, code, in, inLength, out, outLength, start);
  }
  if (bench_.tracing()) {
    hub::TraceEntry entry;
    entry.hub = object.chip->config().name;
    entry.connection = object.connection;
    entry.code = code;
    // Only header words lying wholly inside the input are copied: an input of 10 bytes fills words
    // 0 and 1.
    for (std::size_t i = 0; i < 6 && in != nullptr && 4 * i + 4 <= inLength; ++i)
      entry.words[i] = filter::getU32(in + 4 * i);
    entry.inLength = inLength;
    entry.payloadLength = inLength > filter::kHeaderSize ? inLength - filter::kHeaderSize : 0;
    if (entry.payloadLength > 0) entry.payload.assign(in + filter::kHeaderSize, in + inLength);
    entry.outLength = outLength;
    entry.error = reply.error;
    entry.replyBytes = reply.bytes;
    bench_.record(std::move(entry));
  }
  // Another program renames a file over another (the source of the run,
  // say) while the run goes on.
  if (reply.renameFiles) {
    std::error_code ec;
    std::filesystem::rename(object.chip->config().faults.renameFrom, object.chip->config().faults.renameTo, ec);
  }
  // A kill as from outside: no handler, no clean-up; the flash and the hub's
  // running state are already stored and the hub's lock released.
  if (reply.killProgram) ::raise(SIGKILL);
  // An immediate reply fails synchronously with its error and leaves the slot untouched.
  if (reply.immediate) return {false, reply.error};
  if (reply.stuck) {
    std::lock_guard<std::mutex> handlesLock(handlesMutex_);
    // A new stuck request clears an earlier cancel of the device, so it waits for a fresh
    // cancelIo.
    cancelled_.erase(device);
  }
  const PendingRequest pending{
      kSlotMagic, reply.error, reply.bytes,
      reply.stuck ? kNever : start + static_cast<hub::Ticks>(object.chip->config().requestMicros) * 10};
  std::memcpy(slot.storage, &pending, sizeof pending);
  {
    std::lock_guard<std::mutex> handlesLock(handlesMutex_);
    const auto ev = handles_.find(event);
    if (ev != handles_.end()) {
      // The event keeps the request's device and completion time so waitForEvent can answer
      // without the slot; a later request on the same event replaces them.
      ev->second.carriesRequest = true;
      ev->second.requestDevice = device;
      ev->second.completesAt = pending.completesAt;
    }
  }
  return {false, platform::err::kIoPending};
}

std::uint32_t SimDeviceIo::waitForEvent(platform::OsHandle event, std::uint32_t ms) {
  OpenObject object;
  {
    std::lock_guard<std::mutex> lock(handlesMutex_);
    const auto found = handles_.find(event);
    if (found == handles_.end() || !found->second.isEvent) return platform::wait::kFailed;
    object = found->second;
  }
  // At 10,000,000 ticks per second, 10,000 ticks make a millisecond and a 5 ms wait ends 50,000
  // ticks from now.
  const hub::Ticks ticksPerMs = clock_.performanceFrequency() / 1000;
  const hub::Ticks deadline = now() + static_cast<hub::Ticks>(ms) * ticksPerMs;
  if (!object.carriesRequest && object.initiallySet) return platform::wait::kObject0;
  if (!object.carriesRequest) {
    // A plain event that is not set waits the whole timeout on the simulated clock and then times
    // out.
    clock_.waitUntil(deadline);
    return platform::wait::kTimeout;
  }
  if (object.completesAt != kNever) {
    clock_.waitUntil(std::min(object.completesAt, deadline));
    // If completion falls after the deadline, the wait stops at the deadline: completion 3500
    // against deadline 2000 waits until 2000 and times out.
    return object.completesAt <= deadline ? platform::wait::kObject0 : platform::wait::kTimeout;
  }
  // A stuck request: polled like its GetOverlappedResult, never past the limit.
  while (!cancelled(object.requestDevice)) {
    const hub::Ticks left = deadline - now();
    if (left <= 0) return platform::wait::kTimeout;
    // Each sleep is at most 10 ms, with the remainder rounded up: 25,000 ticks left at 10,000 per
    // ms sleeps 3 ms.
    clock_.sleepMs(
        static_cast<std::uint32_t>(std::min<hub::Ticks>(kStuckPollMs, (left + ticksPerMs - 1) / ticksPerMs)));
  }
  // A cancel or a closed device signals the event.
  return platform::wait::kObject0;
}

bool SimDeviceIo::getOverlappedResult(platform::OsHandle device, platform::OverlappedSlot& slot, std::uint32_t& bytes,
                                      std::uint32_t& error) {
  PendingRequest pending;
  std::memcpy(&pending, slot.storage, sizeof pending);
  if (pending.magic != kSlotMagic) {
    error = hub::simerr::kInvalidParameter;
    return false;
  }
  // Clearing the slot makes a second call on the same slot fail the magic check.
  std::memset(slot.storage, 0, sizeof pending);
  if (pending.completesAt == kNever) {
    // A stuck request ends only when its handle's I/O is cancelled or the
    // handle is closed.
    while (!cancelled(device)) clock_.sleepMs(kStuckPollMs);
    // A stuck request reports zero bytes and an aborted operation once cancelled or closed.
    bytes = 0;
    error = kOperationAborted;
    return false;
  }
  // Wait for the completion time on the simulated clock (scaled like every wait).
  clock_.waitUntil(pending.completesAt);
  bytes = pending.bytes;
  error = pending.error;
  // Bytes are passed on even when the reply carries an error, but only error 0 counts as success.
  return pending.error == 0;
}

void SimDeviceIo::closeHandle(platform::OsHandle handle) {
  std::lock_guard<std::mutex> lock(handlesMutex_);
  handles_.erase(handle);
  // The cancel mark goes too, yet cancelled() treats an unknown handle as cancelled, so closing
  // also ends stuck waits.
  cancelled_.erase(handle);
}

void SimDeviceIo::cancelIo(platform::OsHandle device) {
  std::lock_guard<std::mutex> lock(handlesMutex_);
  // Cancelling an unknown handle is ignored.
  if (handles_.count(device)) cancelled_.insert(device);
}

bool SimDeviceIo::cancelled(platform::OsHandle device) {
  std::lock_guard<std::mutex> lock(handlesMutex_);
  return cancelled_.count(device) != 0 || handles_.count(device) == 0;
}

std::size_t SimDeviceIo::openHandles() {
  std::lock_guard<std::mutex> lock(handlesMutex_);
  // The count covers device and event handles alike.
  return handles_.size();
}

}  // namespace hbx::sim
