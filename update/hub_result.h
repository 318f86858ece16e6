#pragma once
// What one hub's worker did, handed back to the main task when the worker
// ends: the phases it went through with their durations, how the hub ended
// and why, its version before and after (and where the after came from), the
// steps the device list keeps a flag for, and the run's exit code the hub's
// failure asks for. The worker alone fills it; the main task reads it once
// the worker was joined and turns the results into the verdict, the exit
// code and the report.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/run/exit_code.h"
#include "update/run_report.h"

namespace hbx::update {

struct HubResult {
  int hub = 0;
  std::vector<report::PhaseRecord> phases;
  // Empty when the worker ended without one (an exception): the end of the
  // run gives the hub its end then.
  std::string result;
  int code = 0;  // the hub's code in the report
  std::wstring reason;
  std::wstring versionBefore;  // what the hub ran when its worker began
  std::wstring versionAfter;
  report::VersionAfter versionAfterFrom = report::VersionAfter::Unknown;

  // The steps, as the device list records them (m_bChkFWResult, ...).
  bool checkPassed = false;
  bool tableWritten = false;
  bool firmwareWritten = false;  // written and read back equal
  bool reloaded = false;         // came back from its reset with the new version
  std::optional<bool> exported;  // empty when no export was tried

  // The run's exit code this hub's failure asks for (a reset turn that never
  // came, a failed read-back or reset, a hub that came back wrong), and the
  // mark of when it asked (UpdateRunThreads::nextMark).
  std::optional<ExitCode> runCode;
  std::uint64_t runCodeMark = 0;
};

// The run's exit code the workers ask for: that of the hub whose failure
// came last.
std::optional<ExitCode> lastRunCode(std::span<const HubResult> results);

}  // namespace hbx::update
