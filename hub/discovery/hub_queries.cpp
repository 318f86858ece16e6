// The questions discovery asks the USB hub driver: root hub names, device
// descriptors and strings, the names of downstream hubs, connected ports,
// and the name rewrite of the MCCI USB 3.0 stack.
#include <algorithm>
#include <cwctype>
#include <new>

#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "hub/hub_utility.h"
#include "platform/handles.h"

namespace hbx {

namespace {

using namespace usblayout;

// No hub driver answers a name this long; a larger length is bad data.
constexpr std::uint32_t kMaxNameReplyBytes = 65536;

// High byte first, two lower-case digits each: 0x1A2B gives "1a2b", 0x0300 gives "0300".
std::wstring hexWord(std::uint16_t value) {
  return wformat(L"%02x%02x", static_cast<unsigned>(value >> 8), static_cast<unsigned>(value & 0xFF));
}

// A device name ends with its interface class "{...}"; anything after the
// first "}" is dropped, and a name without one is no name.
std::wstring cutAfterFirstBrace(const std::wstring& name) {
  // e.g. "{a}b}" gives "{a}"; "abc" gives "".
  const std::size_t end = name.find(L'}');
  return end == std::wstring::npos ? std::wstring() : name.substr(0, end + 1);
}

// Maps a 1-based port number to the bit GetPortStatus sets: ports 2, 3 and 4 give 2, 4 and 8;
// every other number gives 1.
std::uint32_t connectedBit(std::uint32_t port) {
  switch (port) {
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 1;
  }
}

}  // namespace

// Two calls to the same request: the first, into a small buffer, returns at offset 0 the byte size
// the full reply needs; the second, into a buffer of exactly that size, returns the name at
// kRootHubNameText. Any failure or exception gives no value.
std::optional<std::wstring> CHubUtility::GetRootHubName(platform::OsHandle hHostController) {
  platform::HubIoPort& hubIo = ports_.hubIo;
  try {
    std::vector<std::uint8_t> first(kRootHubNameFirstBytes, 0);
    const platform::HubIoctlResult lengthReply =
        hubIo.hubIoctl(hHostController, platform::ioctl::kUsbGetRootHubName, first);
    if (!lengthReply.ok) {
      HBX_LOG_ERR(L"%s:%d: GetRootHubName: Get ActualLength Fail , dwErrorCode %s", systemErrorText(lengthReply.error));
      return std::nullopt;
    }
    const std::uint32_t actualLength = read32(first, 0);
    // A length that cannot hold a name, or no driver would give, is refused
    // as an allocation that cannot be made.
    if (actualLength < kRootHubNameFirstBytes || actualLength > kMaxNameReplyBytes) {
      HBX_LOG_ERR(L"%s:%d: GetRootHubName: Malloc ActualLength[%u] Fail , dwErrorCode %s", actualLength,
                  systemErrorText(platform::err::kNotEnoughMemory));
      return std::nullopt;
    }
    // Zeroed, so a name shorter than the buffer still ends at a zero for readText.
    std::vector<std::uint8_t> full(actualLength, 0);
    const platform::HubIoctlResult nameReply =
        hubIo.hubIoctl(hHostController, platform::ioctl::kUsbGetRootHubName, full);
    if (!nameReply.ok) {
      HBX_LOG_ERR(L"%s:%d: GetRootHubName: Get Root Hub Name Fail , dwErrorCode %s", systemErrorText(nameReply.error));
      return std::nullopt;
    }
    // readText stops at the first zero unit; the text then goes through WideStrToMultiStr.
    return WideStrToMultiStr(readText(full, kRootHubNameText));
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: GetRootHubName: dwErrorCode %s", systemErrorText(ports_.system.lastError()));
    return std::nullopt;
  }
}

// Formats the four numbers of a descriptor the caller already holds and reads up to three strings
// from the device on ulPortIndex; an exception leaves the fields done so far filled and the rest
// empty.
DeviceTexts CHubUtility::GetDeviceDescriptor(platform::OsHandle hHub, std::uint32_t ulPortIndex,
                                             std::uint16_t uspLanguageID, const UsbDeviceDescriptor& descriptor) {
  DeviceTexts texts;
  try {
    // Each becomes four hex digits, so a bcdUSB of 0x0210 gives "0210".
    texts.strbcdUSB = hexWord(descriptor.bcdUSB);
    texts.strVID = hexWord(descriptor.idVendor);
    texts.strPID = hexWord(descriptor.idProduct);
    texts.strBcdDevice = hexWord(descriptor.bcdDevice);
    HBX_LOG_MSG(L"%s:%d: bcdUSB %s", texts.strbcdUSB);
    HBX_LOG_MSG(L"%s:%d: wVendorID %s", texts.strVID);
    HBX_LOG_MSG(L"%s:%d: wProductID %s", texts.strPID);
    // The manufacturer text is read where the descriptor says it is, since
    // the manufacturer filter compares it. The other two are only logged,
    // and read only at their usual index.
    if (descriptor.iManufacturer != 0) {
      // GetStringDescriptor overwrites the language id through its reference and asks for the
      // language table on every call, so no request uses the value passed in.
      texts.strIManufacture = GetStringDescriptor(hHub, ulPortIndex, uspLanguageID, descriptor.iManufacturer);
      HBX_LOG_MSG(L"%s:%d: iManufacturer %s", texts.strIManufacture);
    }
    if (descriptor.iProduct == 3) {
      texts.strIProduct = GetStringDescriptor(hHub, ulPortIndex, uspLanguageID, 3);
      HBX_LOG_MSG(L"%s:%d: iProduct %s", texts.strIProduct);
    }
    if (descriptor.iSerialNumber == 1) {
      texts.strISerialNumber = GetStringDescriptor(hHub, ulPortIndex, uspLanguageID, 1);
      HBX_LOG_MSG(L"%s:%d: iSerialNumber %s", texts.strISerialNumber);
    }
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: GetDeviceDescriptor , dwErrorCode %s", systemErrorText(ports_.system.lastError()));
  }
  return texts;
}

// Reads string `ucIndex` in two control requests through the hub: first the language table, whose
// first id is stored into uspLanguageID, then the string in that language. Any failure gives an
// empty text; a failure in the second request still leaves the new language id in place.
std::wstring CHubUtility::GetStringDescriptor(platform::OsHandle hHub, std::uint32_t ulPortIndex,
                                              std::uint16_t& uspLanguageID, std::uint8_t ucIndex) {
  try {
    auto request = [&](std::vector<std::uint8_t>& buffer, std::uint16_t wValue, std::uint16_t wIndex,
                       std::uint16_t wLength) {
      // Each request starts from a zeroed buffer, so the string reply picks up no bytes of the
      // language reply.
      std::fill(buffer.begin(), buffer.end(), 0);
      // The connection index leads the buffer; the setup packet follows at kSetupPacket, its three
      // words written little-endian after the two request bytes.
      write32(buffer, 0, ulPortIndex);
      buffer[kSetupPacket] = 0x80;   // device to host, standard, device
      buffer[kSetupPacket + 1] = 6;  // GET_DESCRIPTOR
      write16(buffer, kSetupPacket + 2, wValue);
      write16(buffer, kSetupPacket + 4, wIndex);
      write16(buffer, kSetupPacket + 6, wLength);
      return ports_.hubIo.hubIoctl(hHub, platform::ioctl::kUsbGetDescriptorFromNodeConnection, buffer);
    };
    std::vector<std::uint8_t> buffer(kDescriptorRequestBytes, 0);
    // Descriptor type 3, index 0, four bytes: the two header bytes and the first language id,
    // which sits at kDescriptorData + 2.
    const platform::HubIoctlResult languages = request(buffer, 0x0300, 0, 4);
    if (!languages.ok) {
      HBX_LOG_ERR(
          L"%s:%d: GetStringDescriptor : IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION Get uspLanguageID Fail , "
          L"dwErrorCode %s",
          systemErrorText(languages.error));
      return L"";
    }
    uspLanguageID = read16(buffer, kDescriptorData + 2);
    // e.g. index 3 gives wValue 0x0303; 255 is the most a descriptor's one-byte length can state.
    const platform::HubIoctlResult text =
        request(buffer, static_cast<std::uint16_t>(0x0300 | ucIndex), uspLanguageID, 255);
    if (!text.ok) {
      HBX_LOG_ERR(L"%s:%d: GetStringDescriptor : IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION Fail , dwErrorCode %s",
                  systemErrorText(text.error));
      return L"";
    }
    // The text is what came back, up to its first zero: whole units only (a
    // reply of odd length loses its last half unit), and nothing the driver
    // left after the reply. The descriptor's length byte is not consulted.
    buffer.resize(std::min<std::size_t>(text.bytes, buffer.size()));
    // The text starts after the descriptor's two header bytes, length and type.
    return readText(buffer, kDescriptorData + 2);
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: GetStringDescriptor : ulPortIndex : %d , uspLanguageID : %d , ucIndex : %d , dwErrorCode %s",
                ulPortIndex, uspLanguageID, ucIndex, systemErrorText(ports_.system.lastError()));
    return L"";
  }
}

// Asks the hub for the name of the device on port ulPortIndex, up to three times; a null handle
// gives an empty name at once. Each try is a length query then a full query, and only a name
// holding "}" counts as found.
std::wstring CHubUtility::strGetExternalHubName(platform::OsHandle hHub, std::uint8_t ulPortIndex) {
  if (hHub == platform::kNullHandle) return L"";
  platform::HubIoPort& hubIo = ports_.hubIo;
  platform::ClockPort& clock = ports_.clock;
  // Each failed try sleeps its own wait and then 400 ms more: three failed length queries cost 3 ×
  // (2500 + 400) = 8700 ms before the empty result.
  for (int iRetry = 0; iRetry < 3; ++iRetry) {
    std::wstring name;
    std::vector<std::uint8_t> first(kConnectionNameFirstBytes, 0);
    // The port index is the request; the driver writes the needed length back at
    // kConnectionNameActualLength.
    write32(first, 0, ulPortIndex);
    const platform::HubIoctlResult lengthReply =
        hubIo.hubIoctl(hHub, platform::ioctl::kUsbGetNodeConnectionName, first);
    if (!lengthReply.ok) {
      HBX_LOG_ERR(L"%s:%d: IOCTL_USB_GET_NODE_CONNECTION_NAME, Retry[%d],   dwErrorCode %s", iRetry,
                  systemErrorText(lengthReply.error));
      clock.sleepMs(2500);
    } else {
      const std::uint32_t nBytes = read32(first, kConnectionNameActualLength);
      // A length no larger than the small buffer leaves no room for a name, so the try counts as
      // failed.
      if (nBytes <= kConnectionNameFirstBytes) {
        HBX_LOG_ERR(
            L"%s:%d: Retry[%d], Allocate space to hold the external hub name Fail nBytes=%x, "
            L"sizeof(extHubName)=%x, dwErrorCode %s",
            iRetry, nBytes, static_cast<std::uint32_t>(kConnectionNameFirstBytes),
            systemErrorText(ports_.system.lastError()));
        clock.sleepMs(500);
      } else {
        std::vector<std::uint8_t> full;
        // A length no driver would give is bad data: the buffer is not made.
        if (nBytes <= kMaxNameReplyBytes) full.assign(nBytes, 0);
        if (full.empty()) {
          HBX_LOG_ERR(L"%s:%d:  iRetry[%d], malloc extHubNameW Fail dwRet=%x, dwErrorCode %s", iRetry, nBytes,
                      systemErrorText(platform::err::kNotEnoughMemory));
          clock.sleepMs(200);
        } else {
          // The new buffer is zeroed, so the port index is written again.
          write32(full, 0, ulPortIndex);
          const platform::HubIoctlResult nameReply =
              hubIo.hubIoctl(hHub, platform::ioctl::kUsbGetNodeConnectionName, full);
          if (!nameReply.ok) {
            HBX_LOG_ERR(L"%s:%d: Retry[%d], IOCTL_USB_GET_NODE_CONNECTION_NAME Fail , dwErrorCode %s", iRetry,
                        systemErrorText(nameReply.error));
            clock.sleepMs(200);
          } else {
            // A converted name without "}" becomes empty here, and the loop tries again.
            name = cutAfterFirstBrace(WideStrToMultiStr(readText(full, kConnectionNameText)));
          }
        }
      }
    }
    if (!name.empty()) {
      HBX_LOG_MSG(L"%s:%d: Retry[%d], Get connected Hub Name[%s]", iRetry, name);
      return name;
    }
    clock.sleepMs(400);
  }
  return L"";
}

// ulPortCount comes from the single byte at kNodePortCount and is left alone on failure;
// dwErrorCode takes the reply's error on success too.
bool CHubUtility::bGetHubPortCount(platform::OsHandle hHub, std::uint32_t& ulPortCount, std::uint32_t& dwErrorCode) {
  std::vector<std::uint8_t> info(kNodeInformationBytes, 0);
  const platform::HubIoctlResult reply = ports_.hubIo.hubIoctl(hHub, platform::ioctl::kUsbGetNodeInformation, info);
  dwErrorCode = reply.error;
  if (!reply.ok) return false;
  ulPortCount = info[kNodePortCount];
  return true;
}

// Fills `info` in the extended layout; when the extended request fails, the older request's reply
// is copied into that layout, so callers read one layout either way. False only when both fail.
bool CHubUtility::bGetConnectionInformation(platform::OsHandle hHub, std::uint32_t ulPortIndex,
                                            std::vector<std::uint8_t>& info) {
  info.assign(kConnectionInfoExBytes, 0);
  write32(info, kConnectionIndex, ulPortIndex);
  if (ports_.hubIo.hubIoctl(hHub, platform::ioctl::kUsbGetNodeConnectionInformationEx, info).ok) return true;
  std::vector<std::uint8_t> older(kConnectionInfoBytes, 0);
  write32(older, kConnectionIndex, ulPortIndex);
  if (!ports_.hubIo.hubIoctl(hHub, platform::ioctl::kUsbGetNodeConnectionInformation, older).ok) return false;
  // Field by field: the two layouts agree up to the pipe list, except that
  // the older one has LowSpeed where the EX one has Speed.
  info.assign(kConnectionInfoExBytes, 0);
  write32(info, kConnectionIndex, read32(older, kConnectionIndex));
  UsbDeviceDescriptor::parse(older, kDeviceDescriptor).store(info, kDeviceDescriptor);
  info[kCurrentConfigurationValue] = older[kCurrentConfigurationValue];
  // The older reply carries no Speed value, so the copied form always reports 0 here.
  info[kSpeed] = 0;
  info[kDeviceIsHub] = older[kDeviceIsHub];
  write16(info, kDeviceAddress, read16(older, kDeviceAddress));
  write32(info, kNumberOfOpenPipes, read32(older, kNumberOfOpenPipes));
  write32(info, kConnectionStatus, read32(older, kConnectionStatus));
  // The pipe list is copied from its start to the end of the older buffer, to the same offset in
  // the new one.
  std::copy(older.begin() + kPipeList, older.end(), info.begin() + kPipeList);
  return true;
}

// Returns a mask of the connected ports, among those ucPortMask selects, on the hub named
// strHubName; 0 when the hub cannot be opened or its port count read. A port whose query fails
// counts as not connected.
std::uint32_t CHubUtility::GetPortStatus(const std::wstring& strHubName, std::uint8_t ucPortMask) {
  // The "\\?\" prefix turns the hub name into a device path; the handle is opened for writing
  // only.
  const platform::OpenResult opened =
      ports_.hubIo.openHub(L"\\\\?\\" + strHubName, platform::access::kGenericWrite, platform::share::kWrite);
  const platform::HubHandle hub(ports_.hubIo, opened.handle);
  std::uint32_t portCount = 0;
  std::uint32_t error = opened.error;
  if (!hub.valid() || !bGetHubPortCount(hub.get(), portCount, error)) {
    HBX_LOG_ERR(L"%s:%d: GetPortData: IOCTL_USB_GET_NODE_INFORMATION (ConnectedHubHandle) Fail , dwErrorCode %s",
                systemErrorText(error));
    return 0;
  }
  std::uint32_t connected = 0;
  for (std::uint32_t port = 1; port <= portCount; ++port) {
    // Bit (port - 1) selects a port, so only ports 1 to 8 can be chosen: mask 0x05 selects ports 1
    // and 3, and with both connected the result is 1 | 4 = 5.
    const bool selected = port <= 8 && ((ucPortMask >> (port - 1)) & 1) != 0;
    if (!selected) {
      HBX_LOG_MSG(L"%s:%d: This Port[%d] is disabel, do not check[%x] , continue....\n", port, ucPortMask);
      continue;
    }
    std::vector<std::uint8_t> info(kConnectionInfoBytes, 0);
    write32(info, kConnectionIndex, port);
    const bool ok = ports_.hubIo.hubIoctl(hub.get(), platform::ioctl::kUsbGetNodeConnectionInformationEx, info).ok;
    if (ok && read32(info, kConnectionStatus) == kDeviceConnected) connected |= connectedBit(port);
  }
  return connected;
}

// For a name of the form "{...}", lowers the first hex group by one, lower-cases the rest and
// turns dashes into underscores; any other name comes back unchanged. E.g. "{0000000A-B}" gives
// "{00000009_b}".
std::wstring CHubUtility::strChangeDeviceNameForMCCI(const std::wstring& strHubName) {
  // Shorter than "{" + 8 digits + "}" is no name of that stack either.
  if (strHubName.size() < 10 || strHubName.front() != L'{' || strHubName.back() != L'}') return strHubName;
  // The first group: up to 8 hexadecimal digits after "{" (others end it).
  std::uint32_t group = 0;
  // Only positions 1 to 8 are read, and a non-hex character stops early: "{12-..." gives 0x12, yet
  // the output still replaces all eight characters.
  for (std::size_t i = 1; i < 9 && i < strHubName.size(); ++i) {
    const wchar_t c = static_cast<wchar_t>(std::towupper(strHubName[i]));
    int digit = -1;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0) break;
    group = group * 16 + static_cast<std::uint32_t>(digit);
  }
  // %08x pads to eight digits; a group of 0 wraps to ffffffff through the unsigned subtraction.
  std::wstring changed = wformat(L"{%08x", group - 1u) + strHubName.substr(9);
  // Runs over the whole result, so the digits written by %x and the original tail end up in the
  // same case.
  for (wchar_t& c : changed) c = c == L'-' ? L'_' : static_cast<wchar_t>(std::towlower(c));
  return changed;
}

}  // namespace hbx
