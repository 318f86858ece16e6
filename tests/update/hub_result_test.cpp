// The run's exit code the workers' results ask for.
#include "update/hub_result.h"

#include <gtest/gtest.h>

#include <vector>

namespace hbx::update {
namespace {

HubResult failedWith(int hub, ExitCode code, std::uint64_t mark) {
  HubResult result;
  result.hub = hub;
  result.runCode = code;
  result.runCodeMark = mark;
  return result;
}

HubResult passed(int hub) {
  HubResult result;
  result.hub = hub;
  result.result = "passed";
  return result;
}

TEST(HubResults, TheFailureThatCameLastDecidesTheRunsCode) {
  struct Case {
    const char* name;
    std::vector<HubResult> results;
    std::optional<ExitCode> code;
  };
  const std::vector<Case> cases{
      {"no hub asked", {passed(0), passed(1)}, std::nullopt},
      {"none at all", {}, std::nullopt},
      {"one hub", {passed(0), failedWith(1, ExitCode::kTimeOut, 4)}, ExitCode::kTimeOut},
      // Not the first hub, nor the last in the list: the last to fail.
      {"later hub failed first",
       {failedWith(0, ExitCode::kTimeOut, 9), failedWith(1, ExitCode::kVerifyFailed, 2)},
       ExitCode::kTimeOut},
      {"earlier hub failed first",
       {failedWith(0, ExitCode::kTimeOut, 2), passed(1), failedWith(2, ExitCode::kVerifyFailed, 9)},
       ExitCode::kVerifyFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(lastRunCode(c.results), c.code) << c.name;
}

}  // namespace
}  // namespace hbx::update
