/*
 * Picks the run's exit code asked for last: the set runCode with the highest mark. On equal marks
 * the earlier result wins, and empty input gives none.
 */
#include "update/hub_result.h"

namespace hbx::update {

std::optional<ExitCode> lastRunCode(std::span<const HubResult> results) {
  const HubResult* last = nullptr;
  for (const HubResult& result : results)
    if (result.runCode && (last == nullptr || result.runCodeMark > last->runCodeMark)) last = &result;
  return last != nullptr ? last->runCode : std::nullopt;
}

}  // namespace hbx::update
