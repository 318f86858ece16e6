// The port contract on the simulated host: the built-in bench, scratch
// folders on its drive C:.
#include <filesystem>

#include "sim/host/sim_host.h"
#include "sim/host/sim_registry.h"
#include "sim/host/sim_system.h"
#include "tests/platform/contract/contract_host.h"

namespace hbx::contract {
namespace {

// Adapts one SimHost, built with default options, to the contract interface. Every override
// forwards to that same host, so registry keys and scratch folders made by one test are still
// there for the next.
class SimContractHost final : public ContractHost {
 public:
  SimContractHost() : host_(sim::SimHostOptions{}) {}

  platform::Ports ports() override { return host_.ports(); }
  std::wstring scratchFolder() override {
    // The counter is bumped before use, so the first folder is C:\PortContract\1 and each later
    // call gets a new number. The Windows path is turned into a real host path only to create it
    // on disk.
    const std::wstring folder = L"C:\\PortContract\\" + std::to_wstring(++count_);
    std::filesystem::create_directories(host_.hostPath(folder));
    return folder;
  }
  void createRegistryKey(const std::wstring& subKey) override { host_.registry().createKey(subKey); }
  void deleteRegistryKey(const std::wstring& subKey) override { host_.registry().deleteKey(subKey); }
  std::wstring moduleFileName() override { return sim::SimHostOptions{}.moduleFileName; }
  bool expectWow64() override { return host_.system().identity().wow64(); }

 private:
  sim::SimHost host_;
  int count_ = 0;
};

}  // namespace

ContractHost& contractHost() {
  // A function-local static: built on the first call and shared by every contract test in the
  // process.
  static SimContractHost host;
  return host;
}

}  // namespace hbx::contract
