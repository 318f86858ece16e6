/*
 * Plays the USB hub driver's side of opening hub devices and answering their IOCTLs, against the
 * simulated USB tree. openHub maps a device path to a Target, a host controller, its root hub or a
 * hub node, and stores it under a new handle; hubIoctl looks the handle up and passes the request
 * to the builder for its code, which fills the caller's buffer in the little-endian layout Windows
 * uses. The handle map is guarded by handlesMutex_ and the tree by its own mutex; no call holds
 * both at once, and each refreshes the tree first. Fault flags in the tree's configs make chosen
 * calls fail or answer short.
 */
#include "sim/usb/sim_hub_io.h"

#include <algorithm>
#include <cwctype>

namespace hbx::sim {

namespace {

using platform::HubIoctlResult;
namespace err = platform::err;

// Byte sizes of the fixed part of each request layout; a buffer below the fixed size is refused
// with invalid parameter.
constexpr std::size_t kRootHubNameFixed = 6;
constexpr std::size_t kNodeInformationSize = 76;
constexpr std::size_t kConnectionFixed = 35;  // up to the pipe list
constexpr std::size_t kPipeInfoSize = 11;
constexpr std::size_t kConnectionNameFixed = 10;
constexpr std::size_t kDescriptorRequestHeader = 12;

bool sameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// "\\.\name" and "\\?\name" both name `name`; anything else names no device.
std::wstring deviceName(const std::wstring& path) {
  // The size must exceed 4, so a bare prefix names nothing.
  if (path.size() > 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'.' || path[2] == L'?') &&
      path[3] == L'\\') {
    return path.substr(4);
  }
  return L"";
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A zero-terminated UTF-16LE text at `at`, cut to the buffer.
void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::wstring& text) {
  // Writes while both bytes of a unit fit, the terminating zero included; a short buffer silently
  // cuts the text.
  for (std::size_t i = 0; i <= text.size() && at + 2 * i + 1 < b.size(); ++i) {
    put16(b, at + 2 * i, i < text.size() ? static_cast<std::uint16_t>(text[i]) : 0);
  }
}

// Example: a 4-character name needs 10 bytes with its terminator.
std::uint32_t textBytes(const std::wstring& text) { return static_cast<std::uint32_t>(2 * (text.size() + 1)); }

// Empty list the hub search loops over when a controller already matched or the name is empty, so
// that loop runs no times.
const std::vector<int> kNoHubs;

HubIoctlResult fail(std::uint32_t error) { return {false, 0, error}; }
HubIoctlResult done(std::size_t bytes) { return {true, static_cast<std::uint32_t>(bytes), 0}; }

}  // namespace

platform::OpenResult SimHubIo::openHub(const std::wstring& path, std::uint32_t, std::uint32_t) {
  const std::wstring name = deviceName(path);
  std::optional<Target> found;
  // Stays file-not-found unless a matching controller or hub refused to open.
  std::uint32_t error = err::kFileNotFound;
  {
    std::lock_guard<std::mutex> lock(tree_.mutex());
    tree_.refreshLocked();
    auto& controllers = tree_.controllersLocked();
    // Controllers match by their own device path or by their root hub's name; the root hub gets
    // node -1.
    for (std::size_t i = 0; i < controllers.size() && !found && !name.empty(); ++i) {
      if (sameText(name, deviceName(controllers[i].config.path))) {
        if (controllers[i].config.openFails) error = err::kAccessDenied;
        else found = Target{true, i, -1};
      } else if (sameText(name, controllers[i].rootHubName)) {
        found = Target{false, i, -1};
      }
    }
    // The first present hub of that name that opens; an absent one ends the search.
    for (const int id : found || name.empty() ? kNoHubs : tree_.hubsNamedLocked(name)) {
      const usb::TreeNode& node = tree_.nodesLocked()[static_cast<std::size_t>(id)];
      // Hubs are tried in the order the tree gives; one not present ends the search, one that
      // refuses to open leaves access denied and the next is tried.
      if (!tree_.presentLocked(node)) break;
      if (node.config.faults.openFails) {
        error = err::kAccessDenied;
        continue;
      }
      found = Target{false, node.controller, static_cast<int>(node.id)};
      break;
    }
  }
  if (!found) return {platform::kInvalidHandle, error};
  std::lock_guard<std::mutex> lock(handlesMutex_);
  // Each open takes the next number from next_.
  const platform::OsHandle handle = next_++;
  handles_[handle] = *found;
  return {handle, 0};
}

void SimHubIo::closeHub(platform::OsHandle hub) {
  std::lock_guard<std::mutex> lock(handlesMutex_);
  handles_.erase(hub);
}

std::size_t SimHubIo::openHandles() {
  std::lock_guard<std::mutex> lock(handlesMutex_);
  return handles_.size();
}

HubIoctlResult SimHubIo::hubIoctl(platform::OsHandle hub, std::uint32_t code, std::vector<std::uint8_t>& inOut) {
  Target target;
  {
    std::lock_guard<std::mutex> lock(handlesMutex_);
    const auto it = handles_.find(hub);
    // The handle lookup and its lock end before the tree lock is taken.
    if (it == handles_.end()) return fail(err::kInvalidHandle);
    target = it->second;
  }
  std::lock_guard<std::mutex> lock(tree_.mutex());
  tree_.refreshLocked();
  // A hub that has gone since it was opened fails every request with general failure.
  if (target.node >= 0 && !tree_.presentLocked(tree_.nodesLocked()[target.node])) return fail(err::kGenFailure);
  if (target.controller) {
    // Root hub name and node information share their code; a controller
    // answers the first.
    if (code == platform::ioctl::kUsbGetRootHubName) return rootHubName(target, inOut);
    return fail(err::kInvalidParameter);
  }
  switch (code) {
    case platform::ioctl::kUsbGetNodeInformation: return nodeInformation(target, inOut);
    case platform::ioctl::kUsbGetNodeConnectionInformationEx: return connectionInformation(target, inOut, true);
    case platform::ioctl::kUsbGetNodeConnectionInformation: return connectionInformation(target, inOut, false);
    case platform::ioctl::kUsbGetNodeConnectionName: return connectionName(target, inOut);
    case platform::ioctl::kUsbGetDescriptorFromNodeConnection: return descriptorRequest(target, inOut);
    default: return fail(err::kInvalidParameter);
  }
}

HubIoctlResult SimHubIo::rootHubName(const Target& t, std::vector<std::uint8_t>& buffer) {
  const usb::TreeController& controller = tree_.controllersLocked()[t.controllerIndex];
  if (controller.config.rootHubNameFails) return fail(err::kGenFailure);
  if (buffer.size() < kRootHubNameFixed) return fail(err::kInvalidParameter);
  // Example: a 4-character name gives 4 + 10 = 14; a 6-byte buffer then gets 14 in its first four
  // bytes and 6 bytes returned, so the caller can ask again with 14.
  const std::uint32_t actual = 4 + textBytes(controller.rootHubName);
  std::fill(buffer.begin(), buffer.end(), 0);
  put32(buffer, 0, actual);
  // A buffer too small for the name gets the length only.
  if (buffer.size() < actual) return done(kRootHubNameFixed);
  putText(buffer, 4, controller.rootHubName);
  return done(actual);
}

HubIoctlResult SimHubIo::nodeInformation(const Target& t, std::vector<std::uint8_t>& buffer) {
  if (buffer.size() < kNodeInformationSize) return fail(err::kInvalidParameter);
  // A root hub takes the controller's port count and reports super speed; a hub node uses its own
  // ports and its bcdUSB.
  std::uint32_t ports = tree_.controllersLocked()[t.controllerIndex].config.ports;
  bool superSpeed = true;
  if (t.node >= 0) {
    usb::TreeNode& node = tree_.nodesLocked()[t.node];
    if (node.config.faults.nodeInfoFails) return fail(err::kGenFailure);
    ports = node.config.ports;
    superSpeed = tree_.idsLocked(node).bcdUSB >= 0x0300;
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  put32(buffer, 0, 0);  // UsbHub
  buffer[4] = superSpeed ? 12 : 9;
  buffer[5] = superSpeed ? 0x2A : 0x29;
  buffer[6] = static_cast<std::uint8_t>(ports);
  put16(buffer, 7, 0x0009);  // per-port power switching and over-current
  buffer[9] = 50;
  return done(kNodeInformationSize);
}

usb::TreeNode* SimHubIo::presentChild(const Target& t, std::uint32_t port) {
  const int child = tree_.childLocked(t.controllerIndex, t.node, port);
  if (child < 0) return nullptr;
  usb::TreeNode& node = tree_.nodesLocked()[child];
  return tree_.presentLocked(node) ? &node : nullptr;
}

HubIoctlResult SimHubIo::connectionInformation(const Target& t, std::vector<std::uint8_t>& buffer, bool ex) {
  if (buffer.size() < kConnectionFixed) return fail(err::kInvalidParameter);
  // Ports are numbered from 1 up to the hub's port count; 0 or a larger number is refused.
  const std::uint32_t port = get32(buffer, 0);
  const std::uint32_t portCount = t.node >= 0 ? tree_.nodesLocked()[t.node].config.ports
                                              : tree_.controllersLocked()[t.controllerIndex].config.ports;
  if (port == 0 || port > portCount) return fail(err::kInvalidParameter);
  usb::TreeNode* node = presentChild(t, port);
  if (node && (node->config.faults.connectionFails || (ex && node->config.faults.exFails))) {
    return fail(err::kGenFailure);
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  put32(buffer, 0, port);
  // An empty port answers the fixed part, zeroed except for the port number.
  if (node == nullptr) return done(kConnectionFixed);  // NoDeviceConnected
  const auto descriptor = tree_.deviceDescriptorLocked(*node);
  std::copy(descriptor.begin(), descriptor.end(), buffer.begin() + 4);
  const std::uint16_t bcdUSB = tree_.idsLocked(*node).bcdUSB;
  buffer[22] = 1;  // CurrentConfigurationValue
  // EX: Speed (1 full, 2 high, 3 super); the older form: LowSpeed.
  buffer[23] = ex ? (bcdUSB >= 0x0300 ? 3 : bcdUSB >= 0x0200 ? 2 : 1) : 0;
  buffer[24] = node->config.hub ? 1 : 0;
  // The address is the node id plus one, so no device gets address 0.
  put16(buffer, 25, static_cast<std::uint16_t>(node->id + 1));  // DeviceAddress
  put32(buffer, 31, 1);                                         // DeviceConnected
  std::size_t bytes = kConnectionFixed;
  // The pipe entry is added only when the buffer holds 35 + 11 = 46 bytes; a smaller buffer still
  // gets the fixed part.
  if (buffer.size() >= kConnectionFixed + kPipeInfoSize) {
    put32(buffer, 27, 1);  // NumberOfOpenPipes: the interrupt endpoint
    const std::uint8_t pipe[kPipeInfoSize] = {7, 5, 0x81, 3, 2, 0, 12, 0, 0, 0, 0};
    std::copy(pipe, pipe + kPipeInfoSize, buffer.begin() + kConnectionFixed);
    bytes += kPipeInfoSize;
  }
  return done(bytes);
}

HubIoctlResult SimHubIo::connectionName(const Target& t, std::vector<std::uint8_t>& buffer) {
  if (buffer.size() < kConnectionNameFixed) return fail(err::kInvalidParameter);
  const std::uint32_t port = get32(buffer, 0);
  usb::TreeNode* node = presentChild(t, port);
  const std::wstring name = node ? tree_.reportedNameLocked(*node) : L"";
  // Example: a 20-character name needs 8 + 42 = 50 bytes; no name, or an empty port, answers the
  // 10-byte fixed size.
  const std::uint32_t actual = name.empty() ? kConnectionNameFixed : 8 + textBytes(name);
  // A buffer too small for the name is the length step, and counters on the node drive the faults:
  // with nameFails 1 and nameShort 1, the first length call fails, the second reports only 10
  // bytes and the third the real length.
  if (node && buffer.size() < actual) {
    // The length step.
    const std::uint32_t attempt = ++node->nameRequests;
    const usb::DeviceFaults& f = node->config.faults;
    if (attempt <= f.nameFails) return fail(err::kGenFailure);
    if (attempt <= f.nameFails + f.nameShort) {
      std::fill(buffer.begin(), buffer.end(), 0);
      put32(buffer, 0, port);
      put32(buffer, 4, kConnectionNameFixed);
      return done(kConnectionNameFixed);
    }
  } else if (node && !name.empty() && ++node->secondNameRequests <= node->config.faults.nameSecondFails) {
    return fail(err::kGenFailure);
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  put32(buffer, 0, port);
  put32(buffer, 4, actual);
  // Without room for the name the caller gets the needed length at offset 4 and 10 bytes back.
  if (buffer.size() < actual) return done(kConnectionNameFixed);
  putText(buffer, 8, name);
  return done(actual);
}

HubIoctlResult SimHubIo::descriptorRequest(const Target& t, std::vector<std::uint8_t>& buffer) {
  // The header holds the port at offset 0 and the standard setup packet at offsets 4 to 11; the
  // descriptor data follows it.
  if (buffer.size() < kDescriptorRequestHeader) return fail(err::kInvalidParameter);
  usb::TreeNode* node = presentChild(t, get32(buffer, 0));
  if (node == nullptr) return fail(err::kGenFailure);
  const std::uint8_t bmRequest = buffer[4];
  const std::uint8_t bRequest = buffer[5];
  const std::uint16_t wValue = get16(buffer, 6);
  const std::uint16_t wIndex = get16(buffer, 8);
  const std::uint16_t wLength = get16(buffer, 10);
  // Only the standard device-to-host GET_DESCRIPTOR request is answered.
  if (bmRequest != 0x80 || bRequest != 6) return fail(err::kGenFailure);
  std::vector<std::uint8_t> data;
  // The high byte of wValue is the descriptor type: 1 is the device descriptor, 3 a string, with
  // the low byte as string index and wIndex as language id; other types fail.
  if (wValue >> 8 == 1) {
    const auto d = tree_.deviceDescriptorLocked(*node);
    data.assign(d.begin(), d.end());
  } else if (wValue >> 8 == 3) {
    const auto d = tree_.stringDescriptorLocked(*node, wValue & 0xFF, wIndex);
    if (!d) return fail(err::kGenFailure);  // the device stalled
    data = *d;
  } else {
    return fail(err::kGenFailure);
  }
  // Example: an 18-byte device descriptor with wLength 255 and a 267-byte buffer gives n = 18 and
  // 30 bytes returned.
  const std::size_t n =
      std::min({data.size(), static_cast<std::size_t>(wLength), buffer.size() - kDescriptorRequestHeader});
  // Clears the whole data area so bytes past n read as zero.
  std::fill(buffer.begin() + kDescriptorRequestHeader, buffer.end(), 0);
  std::copy_n(data.begin(), n, buffer.begin() + kDescriptorRequestHeader);
  return done(kDescriptorRequestHeader + n);
}

}  // namespace hbx::sim
