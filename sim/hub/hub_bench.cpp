/*
 * Builds a bench of simulated hub chips from a configuration and, given a folder, ties each chip
 * to the files a HubFiles object keeps for it there. Access is a scoped guard: its constructor
 * locks a hub's files and calls bringUpToDate, which reloads flash and running state only when the
 * files' generation moved; its destructor calls store, which writes back changed flash and a
 * changed running state, then unlocks. With a folder, kept_ holds one entry per hub at the same
 * index as hubs_; without one kept_ is empty and Access does nothing. Free functions read and
 * write the "hubs" section of bench.json while keeping its other sections.
 */
#include "sim/hub/hub_bench.h"

#include <fstream>
#include <sstream>

#include "base/log/format.h"

namespace hbx::sim::hub {

namespace fs = std::filesystem;

namespace {

// Names of unequal length never match; otherwise each character is compared after towupper, so
// device object names match in any case.
bool sameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<HubBench> HubBench::create(const HubBenchConfig& config, const std::optional<fs::path>& folder,
                                           std::string& error, Start start) {
  // The constructor is private, so make_unique cannot reach it and the raw new is wrapped at once.
  std::unique_ptr<HubBench> bench(new HubBench());
  bench->driverInstalled_ = config.driverInstalled;
  bench->folder_ = folder;
  for (const HubConfig& hubConfig : config.hubs) {
    bench->hubs_.push_back(std::make_unique<HubChip>(hubConfig));
    if (!folder) continue;
    Kept kept;
    kept.files = std::make_unique<HubFiles>(*folder, hubConfig.name);
    // Fresh only sets a flag here; the files are replaced at the first access, in bringUpToDate.
    kept.fresh = start == Start::Fresh;
    // Returning here frees the partly built bench through its unique_ptr.
    if (!kept.files->open()) {
      error = "cannot write " + kept.files->lockFile().string();
      return nullptr;
    }
    bench->kept_.push_back(std::move(kept));
  }
  // Every hub is read now (a hub without files gets them), so a folder that
  // cannot keep its hubs refuses the bench here.
  std::lock_guard<std::mutex> lock(bench->mutex_);
  for (std::size_t i = 0; i < bench->kept_.size(); ++i) {
    { Access access(*bench, *bench->hubs_[i]); }
    // store does not report a failed write, so a flash file still missing afterwards is how the
    // failure shows.
    if (!fs::exists(bench->kept_[i].files->flashFile())) {
      error = "cannot write " + bench->kept_[i].files->flashFile().string();
      return nullptr;
    }
  }
  return bench;
}

// index_ starts at kept_.size(), the mark for a hub without files; the loop runs over kept_'s
// length, so it finds the chip only on a bench folder.
HubBench::Access::Access(HubBench& bench, HubChip& chip) : bench_(bench), chip_(chip), index_(bench.kept_.size()) {
  for (std::size_t i = 0; i < bench.kept_.size(); ++i) {
    if (bench.hubs_[i].get() == &chip) index_ = i;
  }
  if (index_ == bench.kept_.size()) return;  // a bench in memory keeps nothing
  Kept& kept = bench.kept_[index_];
  // The lock is taken before reading, so no other process changes the files between bringUpToDate
  // and store.
  kept.files->lock();
  bench.bringUpToDate(kept, chip);
}

HubBench::Access::~Access() {
  if (index_ == bench_.kept_.size()) return;
  Kept& kept = bench_.kept_[index_];
  // Storing before unlocking makes the change visible to the next process that takes the lock.
  bench_.store(kept, chip_);
  kept.files->unlock();
}

// Returns at once while the files keep the generation the chip last matched; a first access or any
// other generation reloads. stateKey is cleared because the chip may change below.
void HubBench::bringUpToDate(Kept& kept, HubChip& chip) {
  const std::uint64_t generation = kept.files->generation();
  if (kept.loaded && generation == kept.generation) return;
  const bool first = !kept.loaded;
  kept.generation = generation;
  kept.loaded = true;
  kept.stateKey.clear();
  if (kept.fresh) {
    // The hub as its configuration makes it replaces what the files hold.
    kept.fresh = false;
    // Marking all flash changed and clearing state makes the first store write both the whole
    // configured flash and the running state.
    chip.flash().markAllChanged();
    kept.state.clear();
    return;
  }
  // Flash that cannot be read leaves the configured flash, marked changed so store writes it out.
  if (auto flash = kept.files->readFlash(SpiFlash::kSize)) {
    chip.flash().load(std::move(*flash));
    // Drops the changes that loading recorded, so store writes only what later accesses change.
    chip.flash().takeChanges();
  } else {
    chip.flash().markAllChanged();
  }
  const auto state = kept.files->readState();
  const std::string text = state ? state->dump() : std::string();
  if (!first && text == kept.state) return;  // the chip's download in progress stays
  // A hub keeps running what the last process left it running; one without
  // a kept state boots from what its flash holds.
  if (!state || !chip.restoreRunningState(*state)) chip.powerOn(0);
  // The file text is recorded even when restoring failed, so store compares against what the files
  // hold.
  kept.state = text;
}

void HubBench::store(Kept& kept, HubChip& chip) {
  const auto changes = chip.flash().takeChanges();
  // Most accesses change nothing: the key tells so without building the state.
  const std::string key = chip.runningStateKey();
  // Example: no flash changes and a key equal to the one recorded when the state last matched mean
  // nothing is built or written.
  if (!changes && !kept.stateKey.empty() && key == kept.stateKey) return;
  const std::string state = chip.runningState().dump();
  // An unchanged state under a new key records that key, so the next access can skip building the
  // state.
  if (state == kept.state) kept.stateKey = key;
  if (!changes && state == kept.state) return;
  // The generation goes up first: files left half-way by a killed process
  // are still taken as changed by the next one.
  kept.files->setGeneration(++kept.generation);
  if (changes && !kept.files->writeFlash(chip.flash().bytes(), changes->from, changes->length)) {
    chip.flash().markAllChanged();  // tried again at the next access
  }
  // A failed state write leaves kept.state as it was, so the next store tries again.
  if (state != kept.state && kept.files->writeState(state)) {
    kept.state = state;
    kept.stateKey = key;
  }
}

std::vector<HubChip*> HubBench::hubs() {
  std::vector<HubChip*> out;
  for (auto& h : hubs_) out.push_back(h.get());
  return out;
}

// An exact, case-sensitive match; the first hub with that name wins, and none gives nullptr.
HubChip* HubBench::hub(const std::string& name) {
  for (auto& h : hubs_) {
    if (h->config().name == name) return h.get();
  }
  return nullptr;
}

// For each hub the USB3 name is tried before the USB2 one; connection is written only on a match.
HubChip* HubBench::findObject(const std::wstring& objectName, Connection& connection) {
  for (auto& h : hubs_) {
    if (h->config().usb3 && sameName(objectName, deviceObjectNameFor(h->config().usb3->pdoName))) {
      connection = Connection::Usb3;
      return h.get();
    }
    if (h->config().usb2 && sameName(objectName, deviceObjectNameFor(h->config().usb2->pdoName))) {
      connection = Connection::Usb2;
      return h.get();
    }
  }
  return nullptr;
}

void HubBench::powerCycle(Ticks now) {
  for (auto& h : hubs_) {
    // The Access lives for the whole iteration, so the power-cycled state is stored when it ends.
    Access access(*this, *h);
    h->powerOff();
    h->powerOn(now);
  }
}

std::vector<TraceEntry> HubBench::trace() {
  // Returns a copy taken under mutex_.
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

void HubBench::clearTrace() {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_.clear();
}

// A missing bench.json gives the default bench, a malformed one no config and an error, and one
// without "hubs" passes null to parseHubSection.
HubBenchLoad loadHubSection(const fs::path& folder) {
  std::ifstream in(folder / "bench.json");
  if (!in) return {defaultHubBench(), {}};
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions yields a discarded value on bad JSON, tested next.
  const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return {std::nullopt, "bench.json: not a JSON object"};
  return parseHubSection(document.contains("hubs") ? document["hubs"] : nlohmann::json());
}

bool saveHubSection(const fs::path& folder, const HubBenchConfig& config, std::string& error) {
  std::error_code ec;
  // Errors here are ignored; a folder that cannot be made shows up as a failed write below.
  fs::create_directories(folder, ec);
  nlohmann::json document = nlohmann::json::object();
  // The existing file is read first so its other sections survive; one that is not a JSON object
  // stops the save rather than be overwritten.
  if (std::ifstream in(folder / "bench.json"); in) {
    std::stringstream text;
    text << in.rdbuf();
    document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
      error = "bench.json exists and is not a JSON object";
      return false;
    }
  }
  document["hubs"] = toJson(config);
  std::ofstream out(folder / "bench.json", std::ios::trunc);
  out << document.dump(2) << "\n";
  // The stream state after writing covers both a failed open and a failed write.
  if (!out) {
    error = "cannot write bench.json";
    return false;
  }
  return true;
}

}  // namespace hbx::sim::hub
