/*
 * Turns hub operations into filter-driver requests and runs each one synchronously. Each public
 * method checks its arguments, encodes a filter::Header (generic or vendor form) into the bytes
 * the driver expects, and hands them to IO_Sync. IO_Sync starts an overlapped DeviceIoControl,
 * waits at most kRequestLimitMs and reports 0 or a negative code. It also registers every request
 * with the process-wide in-flight list, so a cancelled run sends nothing new and aborts what is
 * pending. Register access has a newer vendor form and an older generic form, and Get_Version
 * falls back from the first to the second. Images go out as fixed-size packets through
 * DownLoadCMD.
 */
#include "hub/device/zelt_filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "hub/device/filter_protocol.h"
#include "hub/device/in_flight_requests.h"
#include "platform/handles.h"

namespace hbx {

using platform::OsHandle;

namespace {

// The reply buffer of a string descriptor request.
constexpr std::uint32_t kStringReplySize = 256;
// At most 128 characters per string: 2 bytes per UTF-16 unit times 128 fills kStringReplySize
// exactly.
constexpr std::uint8_t kMaxStringChars = 128;
// A USB device descriptor is 18 bytes long, and a shorter reply is refused.
constexpr std::uint8_t kDeviceDescriptorSize = 18;
// Time-out for the final CPU-reset register write, in the same units as the 2500 default. It keeps
// the write that the restarting hub may never answer from holding the caller long.
constexpr std::uint8_t kResetWriteTimeout = 200;
// The longest the program waits for one request. The driver gives a hub
// 2500 ms for a vendor request or a download packet, and every other request
// takes milliseconds, so a request still pending after 10 s will not complete:
// it is cancelled and fails, so that it cannot hold a scan before the run's
// time-out starts, nor the one-hub-at-a-time download lock until that time-out.
constexpr std::uint32_t kRequestLimitMs = 10000;

// Encodes a header into a fresh array of filter::kHeaderSize bytes, for requests that send the
// header alone.
std::array<std::uint8_t, filter::kHeaderSize> encoded(const filter::Header& header) {
  std::array<std::uint8_t, filter::kHeaderSize> bytes{};
  filter::encodeHeader(header, bytes.data());
  return bytes;
}

}  // namespace

// Steps: create an event, register with the in-flight list, start the request, then wait up to
// kRequestLimitMs if it is pending and collect the result. A request that completes at once
// (returnedTrue) skips the wait but still reads its byte count through getOverlappedResult.
int CZELTFILTER0::IO_Sync(platform::DeviceIoPort& io, OsHandle hDevice, std::uint32_t code, const std::uint8_t* in,
                          std::uint32_t inLength, std::uint8_t* out, std::uint32_t outLength, std::uint32_t* count) {
  // Cleared first, so a caller reading count after any failure sees 0 and never a stale value.
  if (count != nullptr) *count = 0;
  // The request's event lives for this one call.
  const platform::DeviceHandle event(io, io.createEvent(true, false));
  // Without an event the overlapped wait cannot be done, so nothing is sent.
  if (!event.valid()) return filter::rc::kNoEvent;

  // A cancelled run sends nothing more; a request in flight when it is
  // cancelled completes at once, as failed.
  InFlightRequests& requests = inFlightRequests();
  // enter() refuses once the run is cancelled, and the request is then reported as failed without
  // reaching the driver.
  if (!requests.enter(hDevice)) return filter::rc::kFailed;
  // Releases the in-flight entry on every return after a successful enter(), the time-out path
  // included.
  struct Leave {
    InFlightRequests& requests;
    OsHandle device;
    ~Leave() { requests.leave(device); }
  } leave{requests, hDevice};

  // The slot ties the started request to the later getOverlappedResult calls. It lives on this
  // frame, so the function returns only after the request has completed.
  platform::OverlappedSlot slot;
  const platform::IoctlStart start = io.deviceIoControl(hDevice, code, in, inLength, out, outLength, event.get(), slot);
  // Cancelled between enter() and the start: nothing was there to cancel yet.
  if (!start.returnedTrue && start.error == platform::err::kIoPending && requests.cancelled()) io.cancelIo(hDevice);
  if (!start.returnedTrue) {
    // A general failure gets its own code, so callers can tell it apart from other start errors.
    if (start.error == platform::err::kGenFailure) {
      HBX_LOG_MSG(L"%s:%d: DeviceIoControl Failed, code = %x, dwError = %s", code, systemErrorText(start.error));
      return filter::rc::kGenFailure;
    }
    // Any error other than pending means the request never started, so there is nothing to wait
    // for.
    if (start.error != platform::err::kIoPending) {
      HBX_LOG_MSG(L"%s:%d: DeviceIoControl Failed, code = %x, dwError = %s", code, systemErrorText(start.error));
      return filter::rc::kFailed;
    }
  }
  std::uint32_t bytes = 0;
  std::uint32_t error = 0;
  // The wait runs only for a pending request; a request that finished during the call is read at
  // once below.
  if (!start.returnedTrue && io.waitForEvent(event.get(), kRequestLimitMs) == platform::wait::kTimeout) {
    HBX_LOG_MSG(L"%s:%d: DeviceIoControl timed out after %u ms, cancelled, code = %x", kRequestLimitMs, code);
    io.cancelIo(hDevice);
    // The cancelled request still completes; its buffers are in use until then.
    io.getOverlappedResult(hDevice, slot, bytes, error);
    return filter::rc::kFailed;
  }
  // Collects the completed request's status and reply byte count; a failed completion gives
  // kFailed and leaves count at 0.
  if (!io.getOverlappedResult(hDevice, slot, bytes, error)) return filter::rc::kFailed;
  if (count != nullptr) *count = bytes;
  return filter::rc::kOk;
}

// Sends the generic request with both header values 0 and copies exactly 18 bytes to buffer. Bytes
// past 18 in a larger buffer are left as they were.
int CZELTFILTER0::Get_Descriptor(OsHandle hDevice, std::uint8_t* buffer, std::uint8_t size) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Deriver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  if (size < kDeviceDescriptorSize) {
    HBX_LOG_MSG(L"%s:%d: Buffer size too small");
    return filter::rc::kBadArgument;
  }
  const auto header = encoded(filter::Header::generic(filter::kKindGetDeviceDescriptor, 0, 0));
  std::array<std::uint8_t, kDeviceDescriptorSize> reply{};
  std::uint32_t count = 0;
  const int result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlGeneric, header.data(), filter::kHeaderSize,
                             reply.data(), kDeviceDescriptorSize, &count);
  // A reply shorter than 18 bytes counts as a failure, and buffer is not touched.
  if (result != 0 || count < kDeviceDescriptorSize) {
    HBX_LOG_MSG(L"%s:%d: set_device_paths: couldn't read device descriptor");
    return filter::rc::kFailed;
  }
  std::memcpy(buffer, reply.data(), kDeviceDescriptorSize);
  return filter::rc::kOk;
}

int CZELTFILTER0::Get_StringDescriptor(OsHandle hDevice, std::uint8_t* out, std::uint8_t maxChars, std::uint8_t index) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Deriver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  // The language list first; its first entry is the language to ask in.
  const auto listHeader = encoded(filter::Header::generic(filter::kKindGetStringDescriptor, 0, 0));
  // String descriptor 0 starts with its length and type bytes, followed by the first language ID,
  // so 4 bytes are enough to reach it.
  std::array<std::uint8_t, 4> languages{};
  std::uint32_t count = 0;
  int result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlGeneric, listHeader.data(), filter::kHeaderSize,
                       languages.data(), 4, &count);
  if (result != 0 || count < 4) {
    HBX_LOG_MSG(L"%s:%d: set_device_paths: couldn't read device descriptor");
    return filter::rc::kFailed;
  }
  // Language IDs are little-endian: bytes 0x34 and 0x12 at positions 2 and 3 give 0x1234.
  const std::uint32_t language = languages[2] | (languages[3] << 8);

  // The reply buffer holds 128 units at most, so more characters are never asked.
  const std::uint8_t chars = std::min(maxChars, kMaxStringChars);
  std::array<std::uint8_t, kStringReplySize> reply{};
  reply[0] = 0xFF;
  // The same request kind as the language list, now naming index and the language found above.
  const auto header = encoded(filter::Header::generic(filter::kKindGetStringDescriptor, index, language));
  // The reply length is 2 bytes per requested character, so chars 0 asks for no reply bytes and
  // stores nothing.
  result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlGeneric, header.data(), filter::kHeaderSize, reply.data(),
                   2u * chars, &count);
  if (result != 0) {
    HBX_LOG_MSG(L"%s:%d: set_device_paths: couldn't read device descriptor");
    return filter::rc::kFailed;
  }
  // Only the bytes that came back: the low byte of a last half unit is one
  // of them, anything past the reply is not.
  const std::uint32_t end = std::min<std::uint32_t>(count, kStringReplySize);
  std::uint32_t stored = 0;
  // Starts at byte 2, past the descriptor's length and type bytes, and takes the low byte of each
  // UTF-16 unit. It stops at the first zero low byte, at the end of the reply, or after chars
  // characters. With maxChars 5 the request asks for 10 bytes, so at most 4 units (bytes 2, 4, 6,
  // 8) are stored, and out past them keeps its old contents.
  for (std::uint32_t at = 2; at < end && stored < chars; at += 2) {
    if (reply[at] == 0) break;
    out[stored++] = reply[at];
  }
  return filter::rc::kOk;
}

// Checks the handle and the length (1 to kMaxRegisterLength), then builds a vendor header. A write
// is sent as header plus data bytes, a read as the header alone with a reply of length bytes.
int CZELTFILTER0::RegisterReadWriteCmd(OsHandle hDevice, std::uint8_t* buffer, std::uint32_t length,
                                       std::uint16_t address, std::uint8_t write, std::uint8_t timeout) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Driver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  if (length > filter::kMaxRegisterLength || length == 0) {
    HBX_LOG_MSG(L"%s:%d: Buffer size is too big");
    return filter::rc::kBadArgument;
  }
  // A write also carries buffer[0] in the header value; a read sends 0 there.
  std::uint32_t opcode = write ? filter::op::kRegisterWrite : filter::op::kRegisterRead;
  std::uint32_t value = write ? buffer[0] : 0;
  // The word register uses its own opcode. With buffer {0x34, 0x12} and length 2 the value becomes
  // 0x34 + 256 * 0x12 = 0x1234.
  if (address == filter::reg::kWord) {
    opcode = filter::op::kWordRegister;
    // A one-byte write to the word register carries a high byte of 0.
    if (write) value = buffer[0] + (length > 1 ? 256u * buffer[1] : 0u);
  }
  // A timeout of 0 selects filter::kDefaultTimeout.
  const filter::Header header =
      filter::Header::vendor(opcode, value, address, timeout != 0 ? timeout : filter::kDefaultTimeout);

  int result = 0;
  if (write) {
    // Sized for the longest allowed write; only kHeaderSize + length bytes of it are sent.
    std::array<std::uint8_t, filter::kHeaderSize + filter::kMaxRegisterLength> request{};
    filter::encodeHeader(header, request.data());
    std::memcpy(request.data() + filter::kHeaderSize, buffer, length);
    result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlVendorOut, request.data(), filter::kHeaderSize + length,
                     nullptr, 0, nullptr);
  } else {
    const auto request = encoded(header);
    std::array<std::uint8_t, filter::kMaxRegisterLength> reply{};
    std::uint32_t count = 0;
    result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlVendorIn, request.data(), filter::kHeaderSize,
                     reply.data(), length, &count);
    // A short reply leaves part of the caller's value unread: it is a failure,
    // never a value made of old and new bytes.
    if (result == 0 && count < length) result = filter::rc::kFailed;
    // buffer is written only after a full reply, so on failure it keeps its old contents.
    if (result == 0) std::memcpy(buffer, reply.data(), length);
  }
  // Every failure is reported to the caller as kFailed, whatever code IO_Sync gave.
  if (result != 0) {
    HBX_LOG_ERR(L"%s:%d: set_device_paths: couldn't send device command");
    return filter::rc::kFailed;
  }
  return filter::rc::kOk;
}

// Same checks as RegisterReadWriteCmd, but through a generic request that carries value and
// address in the header and sends no data bytes after it. A write therefore passes only buffer[0]
// to the hub.
int CZELTFILTER0::RegisterReadWriteCmdOld(OsHandle hDevice, std::uint8_t* buffer, std::uint8_t length,
                                          std::uint16_t address, std::uint8_t write) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Deriver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  if (length > filter::kMaxRegisterLength || length == 0) {
    HBX_LOG_MSG(L"%s:%d: Buffer size is too big");
    return filter::rc::kBadArgument;
  }
  const std::uint32_t kind = write ? filter::kKindOldRegisterWrite : filter::kKindOldRegisterRead;
  const auto request = encoded(filter::Header::generic(kind, write ? buffer[0] : 0u, address));
  std::array<std::uint8_t, filter::kMaxRegisterLength> reply{};
  std::uint32_t count = 0;
  const int result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlGeneric, request.data(), filter::kHeaderSize,
                             reply.data(), length, &count);
  // A write succeeds on any reply byte count; only a read needs the full length.
  if (result != 0 || (!write && count < length)) {
    HBX_LOG_MSG(L"%s:%d: set_device_paths: couldn't read device descriptor");
    return filter::rc::kFailed;
  }
  if (!write) std::memcpy(buffer, reply.data(), length);
  return filter::rc::kOk;
}

// Reads the version block with the newer register command. If that fails for any reason, the read
// is repeated with the older command.
int CZELTFILTER0::Get_Version(OsHandle hDevice, std::uint8_t* buffer, std::uint32_t length, std::uint8_t clear) {
  std::uint8_t cleared = filter::kSignatureCleared;
  if (RegisterReadWriteCmd(hDevice, buffer, length, filter::reg::kVersionBlock, 0) == 0) {
    if (clear) {
      // A failed clear is only logged: the version was read, so the call still succeeds.
      const int write = RegisterReadWriteCmd(hDevice, &cleared, 1, filter::reg::kSignature, 1);
      if (write != 0) {
        HBX_LOG_MSG(
            L"%s:%d: Clear DriverHandle[%d] FLAG_REDUNDENT_REG_ADDRESS by RegisterReadWriteCmd() FAIL! iRetFlag: %d",
            hDevice, write);
      }
    }
    return filter::rc::kOk;
  }
  // Hubs that only know the older command set.
  const int old =
      RegisterReadWriteCmdOld(hDevice, buffer, static_cast<std::uint8_t>(length), filter::reg::kVersionBlock, 0);
  // When both forms fail, the older form's code is returned.
  if (old != 0) return old;
  if (clear) {
    const int write = RegisterReadWriteCmdOld(hDevice, &cleared, 1, filter::reg::kSignature, 1);
    if (write != 0) {
      HBX_LOG_MSG(
          L"%s:%d: Clear DriverHandle[%d] FLAG_REDUNDENT_REG_ADDRESS by RegisterReadWriteCmd() FAIL! iRetFlag: %d",
          hDevice, write);
    }
  }
  return filter::rc::kOk;
}

// Sends a header-only vendor request and requires the full outLength in reply. With outLength 0,
// any successful completion passes.
int CZELTFILTER0::sendVendor(OsHandle hDevice, std::uint32_t code, std::uint32_t opcode, std::uint32_t value,
                             std::uint32_t address, std::uint8_t* out, std::uint32_t outLength) {
  const auto request = encoded(filter::Header::vendor(opcode, value, address));
  std::uint32_t count = 0;
  const int result =
      IO_Sync(ports_->deviceIo, hDevice, code, request.data(), filter::kHeaderSize, out, outLength, &count);
  if (result == 0 && count < outLength) return filter::rc::kFailed;
  return result;
}

int CZELTFILTER0::ReadConfigFWCmd(OsHandle hDevice, std::uint8_t* out, std::uint8_t length, std::uint32_t offset,
                                  std::uint8_t image, std::uint8_t variant) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Driver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  // variant chooses between the two read opcodes. The image number travels as the header value and
  // offset as the address.
  const std::uint32_t opcode = variant ? filter::op::kImageRead : filter::op::kImageRead0;
  if (sendVendor(hDevice, filter::kIoctlVendorIn, opcode, image, offset, out, length) != 0) {
    HBX_LOG_MSG(L"%s:%d: set_device_paths: couldn't read device descriptor");
    return filter::rc::kFailed;
  }
  return filter::rc::kOk;
}

// Sends data as packets of kPacketSize bytes, each holding the same header (opcode, image and the
// total length) followed by kPacketData data bytes. Packets go out in order, and the first failure
// stops the download with the later packets unsent.
int CZELTFILTER0::DownLoadCMD(OsHandle hDevice, const std::uint8_t* data, std::uint32_t length, std::uint8_t opcode,
                              std::uint8_t image) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Driver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  // Nothing to send: a packet would tell the device of a download of length 0.
  if (length == 0) return filter::rc::kBadArgument;
  // Rounds up: if kPacketData were 32, a length of 100 would give 4 packets, the last carrying 4
  // data bytes and 28 bytes of 0xFF.
  const std::uint32_t packets = (length + filter::kPacketData - 1) / filter::kPacketData;
  std::vector<std::uint8_t> packet(filter::kPacketSize);
  // Encoded once before the loop. No packet carries its own offset, so order alone tells the
  // packets apart.
  filter::encodeHeader(filter::Header::vendor(opcode, image, length), packet.data());
  for (std::uint32_t i = 0; i < packets; ++i) {
    const std::uint32_t from = i * filter::kPacketData;
    const std::uint32_t bytes = std::min(filter::kPacketData, length - from);
    // The unused tail of a last, partial packet reads as erased flash.
    std::memset(packet.data() + filter::kHeaderSize, 0xFF, filter::kPacketData);
    std::memcpy(packet.data() + filter::kHeaderSize, data + from, bytes);
    const int result = IO_Sync(ports_->deviceIo, hDevice, filter::kIoctlVendorOut, packet.data(), filter::kPacketSize,
                               nullptr, 0, nullptr);
    if (result != 0) {
      HBX_LOG_MSG(L"%s:%d: Write Cmd failed...dwWrCnt[%d], ErrorCode[%s]", i,
                  systemErrorText(ports_->system.lastError()));
      return result;
    }
  }
  return filter::rc::kOk;
}

int CZELTFILTER0::SPIBlockEraseCmd(OsHandle hDevice, std::uint8_t image, std::uint8_t part) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Driver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  // part goes in the high byte of the value and image in the low byte: part 1 of image 2 gives
  // 0x0102.
  if (sendVendor(hDevice, filter::kIoctlVendorOut, filter::op::kErase, part * 256u + image, 0, nullptr, 0) != 0) {
    HBX_LOG_MSG(L"%s:%d: IO_Sync Failed ");
    return filter::rc::kFailed;
  }
  return filter::rc::kOk;
}

int CZELTFILTER0::SendCpuResetByFilterDriver(OsHandle hDevice, std::uint8_t byRegisters) {
  if (hDevice == platform::kNullHandle) {
    HBX_LOG_MSG(L"%s:%d: Driver Handle is NULL");
    return filter::rc::kBadArgument;
  }
  // Without byRegisters, the driver's own reset request is sent and its result returned at once,
  // with no wait.
  if (!byRegisters) {
    return sendVendor(hDevice, filter::kIoctlVendorOut, filter::op::kCpuReset, 0, 0, nullptr, 0);
  }
  std::uint8_t value = 0x00;
  // Register path: write 0 to the start-position register, wait 200 ms, then write 1 to the reset
  // register.
  if (RegisterReadWriteCmd(hDevice, &value, 1, filter::reg::kCpuStartPosition, 1) != 0) {
    HBX_LOG_MSG(L"%s:%d: CPU_START_POSITION_ADDR command failed ErrorCode[%s]",
                systemErrorText(ports_->system.lastError()));
    return filter::rc::kFailed;
  }
  ports_->clock.sleepMs(200);
  value = 0x01;
  // The hub restarts at once and may not complete this write.
  RegisterReadWriteCmd(hDevice, &value, 1, filter::reg::kCpuReset, 1, kResetWriteTimeout);
  // The 2 s sleep keeps the caller from using the hub straight after the reset. The reset write's
  // own result is ignored, so this path reports success.
  ports_->clock.sleepMs(2000);
  return filter::rc::kOk;
}

}  // namespace hbx
