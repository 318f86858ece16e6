// The files carried inside the program: resources of the program's own module.
#include "win32/windows_sdk.h"

#include "win32/win32_host.h"

namespace hbx::win32 {
namespace {

// Reads resources embedded in the running program's own module (null module handle) and returns a
// copy of their bytes.
class Win32Payloads final : public platform::PayloadPort {
 public:
  std::optional<std::vector<std::uint8_t>> payload(const std::wstring& type, std::uint32_t id) override {
    // The numeric id is turned into a resource name with MAKEINTRESOURCEW, and type names the
    // resource type.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type.c_str());
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    const DWORD size = SizeofResource(nullptr, found);
    // A missing resource or a failed load or lock gives nullopt. A zero-size resource with no data
    // pointer yields an empty vector.
    if (!bytes && size != 0) return std::nullopt;
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }
};

}  // namespace

platform::PayloadPort& payloadPort() {
  static Win32Payloads port;
  return port;
}

}  // namespace hbx::win32
