/*
 * Carries out hub-level operations on one entry of the caller's device list. Each method looks up
 * the entry's device object name and opens it with a ScopedDevice that closes it when the method
 * returns. It then passes the handle to ZELTFILTER0, which turns the operation into driver
 * requests. The methods share the list pointer m_pDevList, the walk's m_DriverInfo records and
 * m_DriverNum, and index addresses both the list and the records. An image's two halves are erased
 * before it is programmed, and FirmwareWrite opens the hub only after the whole file is read.
 */
#include "hub/device/zelt_hub_dev.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "hub/hub_utility.h"
#include "hub/device/device_handle.h"
#include "hub/device/filter_protocol.h"

namespace hbx {

using hubdev::ScopedDevice;

namespace {

// Firmware files larger than 64 KiB are refused before any buffer is allocated.
constexpr std::uint32_t kMaxFirmwareFile = 0x10000;
// The limit passed to PollingRegStatus for each erased half.
constexpr std::uint32_t kErasePollSeconds = 3;
// The value the erase status register must show before the next step.
constexpr std::uint8_t kEraseDone = 1;

}  // namespace

// ZELTFILTER0 is built from the utility parameter, not from utility_, which is declared later and
// so is not yet initialised here. The descriptor strings are then cleared.
CZeltHubDev::CZeltHubDev(CHubUtility& utility) : ZELTFILTER0(utility.ports()), utility_(utility) {
  vInitialPrivateData();
}

platform::Ports& CZeltHubDev::ports() { return utility_.ports(); }

// Empty when no list is attached or index is kMaxDevices or more, so an out-of-range index never
// reads the list.
std::wstring CZeltHubDev::objectName(std::uint8_t index) const {
  if (m_pDevList == nullptr || index >= kMaxDevices) return {};
  return m_pDevList->Devs[index].m_strObjectName;
}

// Checks the walk record at index, not the list entry: a record counts only when its object name
// is non-empty.
bool CZeltHubDev::recordHasObject(std::uint8_t index) const {
  return index < kMaxDriverRecords && m_DriverInfo[index].DeviceObjectName[0] != L'\0';
}

int CZeltHubDev::HBX763xAccessRegister(std::uint8_t index, std::uint8_t* buffer, std::uint32_t length,
                                       std::uint16_t address, std::uint8_t write) {
  // With no hubs recorded, nothing is opened and kNoHub is returned.
  if (m_DriverNum == 0) return filter::rc::kNoHub;
  const std::wstring name = objectName(index);
  ScopedDevice device(ports().deviceIo, name);
  if (!device.ok()) return filter::rc::kFailed;
  const int result = ZELTFILTER0.RegisterReadWriteCmd(device.get(), buffer, length, address, write);
  if (result != 0) HBX_LOG_ERR(L"%s:%d: RegisterReadWriteCmd failed, CreateFile[%s] ", name);
  return result;
}

int CZeltHubDev::HBX763xBlockErase(std::uint8_t index, std::uint8_t image) {
  if (!recordHasObject(index)) return filter::rc::kBadArgument;
  int result = filter::rc::kFailed;
  try {
    ScopedDevice device(ports().deviceIo, objectName(index));
    if (!device.ok()) {
      HBX_LOG_ERR(L"%s:%d: ucTargetNumber[%d], CreateFile[%s] failed, dwErrorCode %s", index,
                  m_DriverInfo[index].DeviceObjectName, systemErrorText(device.error()));
      return filter::rc::kFailed;
    }
    const std::uint8_t done = kEraseDone;
    // First half: start the erase, then wait for the status register to show kEraseDone. A failure
    // of either step returns before the second half.
    result = ZELTFILTER0.SPIBlockEraseCmd(device.get(), image, 0);
    if (result != 0) {
      HBX_LOG_WRN(L"%s:%d: SPIBlockEraseCmd[%d] Bolcok 0, return %d, dwErrorCode %s", index, result,
                  systemErrorText(ports().system.lastError()));
      return result;
    }
    if (!utility_.PollingRegStatus(device.get(), filter::reg::kEraseStatus, &done, 1, kErasePollSeconds)) {
      HBX_LOG_WRN(L"%s:%d: PollingRegStatus [Dev%d] TimeOut!!! Bolcok 0, dwErrorCode %s", index,
                  systemErrorText(ports().system.lastError()));
      // An image that was not erased must not be programmed: NOR flash would
      // keep a mix of old and new bits.
      return filter::rc::kFailed;
    }
    // A failed start of the second half is logged, but the status is still polled. result keeps
    // the start's error code unless the poll also fails.
    result = ZELTFILTER0.SPIBlockEraseCmd(device.get(), image, 1);
    if (result != 0) {
      HBX_LOG_ERR(L"%s:%d: SPIBlockEraseCmd[%d] return %d, dwErrorCode %s", index, result,
                  systemErrorText(ports().system.lastError()));
    }
    if (!utility_.PollingRegStatus(device.get(), filter::reg::kEraseStatus, &done, 1, kErasePollSeconds)) {
      HBX_LOG_ERR(L"%s:%d: PollingRegStatus [Dev%d] TimeOut!!! Bolcok 0, dwErrorCode %s", index,
                  systemErrorText(ports().system.lastError()));
      result = filter::rc::kFailed;
    }
  } catch (...) {
    // An exception is logged, and the result as last set is returned.
    HBX_LOG_ERR(L"%s:%d: HBX763xConfigWrite[%d]: dwErrorCode %s", index, systemErrorText(ports().system.lastError()));
  }
  return result;
}

int CZeltHubDev::HBX763xConfigRead(std::uint8_t index, std::uint8_t* out, std::uint32_t length, std::uint8_t image,
                                   std::uint8_t variant) {
  ScopedDevice device(ports().deviceIo, objectName(index));
  if (!device.ok()) {
    HBX_LOG_ERR(L"%s:%d: Target[%d] CreateFile FAIL, ret:%s", index, systemErrorText(device.error()));
    return filter::rc::kFailed;
  }
  // Less than one packet is refused; otherwise only whole packets are read. If kPacketData were
  // 32, a length of 100 would read 3 packets (96 bytes) and leave out[96..99] as they were.
  int result = length < filter::kPacketData ? filter::rc::kBadArgument : filter::rc::kOk;
  for (std::uint32_t piece = 0; piece < length / filter::kPacketData; ++piece) {
    // Each piece is read into a zeroed chunk and copied at its own offset, so out is written only
    // up to the first failed piece.
    std::array<std::uint8_t, filter::kPacketData> chunk{};
    const std::uint32_t offset = piece * filter::kPacketData;
    if (ZELTFILTER0.ReadConfigFWCmd(device.get(), chunk.data(), filter::kPacketData, offset, image, variant) != 0) {
      HBX_LOG_ERR(L"%s:%d: Target[%d] ReadConfigFWCmd FAIL, ret:%s", index,
                  systemErrorText(ports().system.lastError()));
      result = filter::rc::kFailed;
      break;
    }
    std::memcpy(out + offset, chunk.data(), chunk.size());
  }
  if (result != 0) HBX_LOG_ERR(L"%s:%d: Target[%d] ReadConfigFWCmd FAIL, ret:%d", index, result);
  return result;
}

int CZeltHubDev::HBX763xConfigWrite(std::uint8_t index, const std::uint8_t* table, std::uint8_t image,
                                    std::uint8_t variant) {
  if (!recordHasObject(index)) return filter::rc::kBadArgument;
  int result = filter::rc::kFailed;
  try {
    ScopedDevice device(ports().deviceIo, objectName(index));
    if (!device.ok()) {
      HBX_LOG_ERR(L"%s:%d: ucTargetNumber[%d], CreateFile[%s] failed, dwErrorCode %s", index,
                  m_DriverInfo[index].DeviceObjectName, systemErrorText(device.error()));
      return filter::rc::kFailed;
    }
    const std::uint8_t opcode = variant ? filter::op::kConfigWrite : filter::op::kConfigWrite0;
    // Always sends filter::kConfigTableSize bytes from table, so the caller's table must hold that
    // many; variant picks the opcode.
    result = ZELTFILTER0.DownLoadCMD(device.get(), table, filter::kConfigTableSize, opcode, image);
    if (result != 0) {
      HBX_LOG_ERR(L"%s:%d: HBX763xConfigWrite[%d] return %d, dwErrorCode %s", index, result,
                  systemErrorText(ports().system.lastError()));
    }
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: HBX763xConfigWrite[%d]: dwErrorCode %s", index, systemErrorText(ports().system.lastError()));
  }
  return result;
}

int CZeltHubDev::HBX763xFirmwareRead(std::uint8_t index, std::uint8_t* out, std::uint32_t capacity, std::uint8_t image,
                                     std::uint8_t variant) {
  const std::wstring name = objectName(index);
  ScopedDevice device(ports().deviceIo, name);
  if (!device.ok()) {
    HBX_LOG_ERR(L"%s:%d: Target[%d] CreateFile FAIL[%s], ret:%s", index, name, systemErrorText(device.error()));
    return filter::rc::kFailed;
  }
  std::array<std::uint8_t, filter::kPacketData> chunk;
  chunk.fill(0xFF);
  // A failed read leaves 0xFFFF, which the length check refuses.
  ZELTFILTER0.ReadConfigFWCmd(device.get(), chunk.data(), filter::kPacketData, filter::kFirmwareAreaOffset, image,
                              variant);
  // The first two bytes of the firmware area hold the firmware length, low byte first.
  const std::uint32_t firmwareLength = chunk[0] | (chunk[1] << 8);
  // The length, code, marker and checksum made up to whole packets, but never
  // past the end of the image: the longest firmware ends in its last packet.
  const std::uint32_t end =
      std::min(firmwareLength + filter::kFirmwareAreaOffset + filter::kPacketData, filter::kImageSize);
  // needed is the byte count the loop writes. If kPacketData were 32, a length of 1000 far from
  // the image end would give end minus offset = 1032 and needed = 1056, i.e. 33 packets.
  const std::uint32_t needed =
      (end - filter::kFirmwareAreaOffset + filter::kPacketData - 1) / filter::kPacketData * filter::kPacketData;
  // Checked before any byte of out is written, so a bad length or a small buffer leaves out
  // unchanged.
  if (!filter::isValidFirmwareLength(firmwareLength) || needed > capacity) {
    HBX_LOG_ERR(L"%s:%d: Target[%d] ReadConfigFWCmd FAIL, wFWLength=%x, Error:%s", index, firmwareLength,
                systemErrorText(ports().system.lastError()));
    return filter::rc::kFailed;
  }
  std::uint32_t written = 0;
  // Reads packets straight into out; a failure part way leaves the earlier packets already
  // written.
  for (std::uint32_t offset = filter::kFirmwareAreaOffset; offset < end; offset += filter::kPacketData) {
    // The firmware area is always read with variant flag 1.
    if (ZELTFILTER0.ReadConfigFWCmd(device.get(), out + written, filter::kPacketData, offset, image, 1) != 0) {
      return filter::rc::kFailed;
    }
    written += filter::kPacketData;
  }
  return filter::rc::kOk;
}

int CZeltHubDev::HBX763xFirmwareWrite(std::uint8_t index, const std::wstring& path, std::uint8_t image,
                                      std::uint8_t variant) {
  // The file must exist before anything is opened.
  if (!utility_.bCheckFilePathExists(path, 0)) return filter::rc::kFailed;
  platform::FilePort& files = ports().files;
  int result = filter::rc::kFailed;
  // Held past the catch below: the file is closed after a failure is logged.
  platform::FileHandle file(files, platform::kInvalidHandle);
  try {
    const platform::OpenResult opened = files.createFile(path, platform::access::kGenericRead, platform::share::kRead,
                                                         platform::creation::kOpenExisting, 0);
    if (opened.handle == platform::kInvalidHandle) {
      HBX_LOG_ERR(L"%s:%d: Failed to open file for reading: %s, Error code: %s", path, systemErrorText(opened.error));
      return filter::rc::kFailed;
    }
    file.reset(opened.handle);
    std::int64_t size = 0;
    std::uint32_t error = 0;
    if (!files.fileSize(file.get(), size, error)) {
      HBX_LOG_ERR(L"%s:%d: Failed to get file size: %s, Error code: %s", path, systemErrorText(error));
      return filter::rc::kFailed;
    }
    // Size 0 passes this check, but DownLoadCMD refuses a length of 0, so an empty file still
    // fails.
    if (size < 0 || size > static_cast<std::int64_t>(kMaxFirmwareFile)) {
      HBX_LOG_ERR(L"%s:%d: Memory allocation failed for file buffer, dwFWFileLen: %d, Error code: %s",
                  static_cast<long long>(size), systemErrorText(platform::err::kNotEnoughMemory));
      return filter::rc::kFailed;
    }
    const auto length = static_cast<std::uint32_t>(size);
    std::vector<std::uint8_t> data(length);
    const platform::FileIoResult read = files.readFile(file.get(), data.data(), length);
    // A short read fails too, so only a whole file is ever sent.
    if (!read.ok || read.bytes != length) {
      HBX_LOG_ERR(L"%s:%d: Failed to read file: %s, Error code: %s", path, systemErrorText(read.error));
      return filter::rc::kFailed;
    }
    // Opened for writing, and only after the file has been fully read, so a bad file never reaches
    // the hub.
    ScopedDevice device(ports().deviceIo, objectName(index), platform::access::kGenericWrite);
    if (!device.ok()) {
      HBX_LOG_ERR(L"%s:%d: Failed to open target device, Error code: %s", systemErrorText(device.error()));
      return filter::rc::kFailed;
    }
    const std::uint8_t opcode = variant ? filter::op::kFirmwareWrite : filter::op::kFirmwareWrite0;
    result = ZELTFILTER0.DownLoadCMD(device.get(), data.data(), length, opcode, image);
    if (result != 0) {
      HBX_LOG_ERR(L"%s:%d: Download [%d] FW failed, Error code: %s", index,
                  systemErrorText(ports().system.lastError()));
    }
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: HBX763xFirmwareWrite [%d]: Unexpected error occurred, Error code: %s", index,
                systemErrorText(ports().system.lastError()));
  }
  return result;
}

int CZeltHubDev::HBX763xReset(std::uint8_t index, std::uint8_t byRegisters) {
  if (m_DriverNum == 0) return filter::rc::kNoHub;
  const std::wstring name = objectName(index);
  ScopedDevice device(ports().deviceIo, name);
  if (!device.ok()) {
    HBX_LOG_ERR(L"%s:%d: Target[%d] CreateFile FAIL,objectname=%s,  Error:%s", index, name,
                systemErrorText(device.error()));
    // An open failure here returns kNoHub rather than kFailed.
    return filter::rc::kNoHub;
  }
  // The reset's own result is passed back unchanged.
  return ZELTFILTER0.SendCpuResetByFilterDriver(device.get(), byRegisters);
}

// Resets the list position and clears the seven descriptor strings. The records, the list pointer
// and the hub count are not touched.
void CZeltHubDev::vInitialPrivateData() {
  HBX_LOG_MSG(L"%s:%d:   Clear  Descriptor");
  m_ucListPosition = 0;
  for (std::wstring* text :
       {&m_strPID, &m_strVID, &m_strSN, &m_strManufacturer, &m_strProduct, &m_strBcdDevice, &m_strBcdUSB}) {
    text->clear();
  }
}

}  // namespace hbx
