/*
 * Reads the optional "host" section of a bench document into a HostFaults and later hands its file
 * faults to the simulated file system. Validation throws BenchFieldError through the shared field
 * readers, and readHostFaults turns that into an error text. A refused section therefore yields
 * default faults, never a partial set.
 */
#include "sim/bench/host_faults.h"

#include <nlohmann/json.hpp>

#include "sim/bench/bench_fields.h"
#include "sim/host/sim_files.h"

namespace hbx::sim {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxPathChars = 260;

// A bare file name: not empty, at most 260 characters, and with no forward or back slash.
std::string fileName(const json& v, const std::string& where) {
  const std::wstring name = textValue(v, where, kMaxPathChars);
  if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos)
    throw BenchFieldError{where, "expected a file name without a folder"};
  // Returns the original UTF-8 text rather than the checked wide form, because HostFaults keeps
  // narrow names.
  return v.get<std::string>();
}

setup::InstallOutcome installOutcome(const json& v, const std::string& where) {
  // Comparing the JSON value to a string is false for any non-string value, so numbers and objects
  // fall through to the error.
  if (v == "installs") return setup::InstallOutcome::Installs;
  if (v == "fails") return setup::InstallOutcome::Fails;
  if (v == "restartNeeded") return setup::InstallOutcome::RestartNeeded;
  throw BenchFieldError{where, "expected \"installs\", \"fails\" or \"restartNeeded\""};
}

}  // namespace

HostFaultsLoad readHostFaults(const json& document) {
  HostFaultsLoad load;
  // A document without a "host" key, or one that is not an object, yields no fault and no error.
  if (!document.is_object() || !document.contains("host")) return load;
  const json& host = document["host"];
  try {
    checkKeys(host, "/host", {"shortWriteTo", "sharingViolationOn", "readOnlyFolders", "driverInstall"});
    HostFaults& f = load.faults;
    if (host.contains("shortWriteTo")) f.shortWriteTo = fileName(host["shortWriteTo"], "/host/shortWriteTo");
    if (host.contains("sharingViolationOn"))
      f.sharingViolationOn = fileName(host["sharingViolationOn"], "/host/sharingViolationOn");
    if (host.contains("readOnlyFolders")) {
      const json& folders = host["readOnlyFolders"];
      if (!folders.is_array()) throw BenchFieldError{"/host/readOnlyFolders", "expected an array"};
      for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string where = "/host/readOnlyFolders/" + std::to_string(i);
        const std::wstring folder = textValue(folders[i], where, kMaxPathChars);
        // Only the shape of a drive path is checked: at least three characters with ':' second and
        // '\' third, as in "C:\Temp". The drive letter itself is not checked.
        if (folder.size() < 3 || folder[1] != L':' || folder[2] != L'\\')
          throw BenchFieldError{where, "expected a full Windows path (C:\\...)"};
        f.readOnlyFolders.push_back(folder);
      }
    }
    if (host.contains("driverInstall")) f.driverInstall = installOutcome(host["driverInstall"], "/host/driverInstall");
  } catch (const BenchFieldError& e) {
    // Faults already read before the refused value are discarded, so the caller sees either every
    // fault or none.
    load.faults = HostFaults{};
    load.error = e.where + ": " + e.what;
  }
  return load;
}

void applyFileFaults(const HostFaults& faults, SimFiles& files) {
  // Empty names mean no fault, so nothing is registered for them.
  if (!faults.shortWriteTo.empty()) files.shortWritesTo(faults.shortWriteTo);
  if (!faults.sharingViolationOn.empty()) files.heldByAnotherProgram(faults.sharingViolationOn);
  for (const std::wstring& folder : faults.readOnlyFolders) files.makeFolderReadOnly(folder);
}

}  // namespace hbx::sim
