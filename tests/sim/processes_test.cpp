// Processes per bench: tools on one bench folder see each other, other
// benches never do; stale registrations are dropped; simulated processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/host/sim_host.h"
#include "sim/host/sim_processes.h"
#include "tests/sim/temp_folder.h"

namespace hbx::sim {
namespace {

namespace fs = std::filesystem;

// Options that put a SimHost on the given bench folder under the given module path; hosts on one
// folder share process registrations and the update lock.
SimHostOptions onBench(const fs::path& bench, const wchar_t* module = L"C:\\HBX\\8634FWUpgradeTool.exe") {
  SimHostOptions options;
  options.benchFolder = bench;
  options.moduleFileName = module;
  return options;
}

// The process ids this host sees, asking for room for 1024 entries.
std::vector<std::uint32_t> ids(SimHost& host) { return host.processes().enumProcesses(1024).value(); }

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// A real process of this machine that the test can end.
struct Child {
  // Forks; the child replaces itself with "sleep 30" and exits with 127 if exec fails, so the
  // forked copy never goes on to run test code.
  Child() {
    pid = ::fork();
    if (pid == 0) {
      ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // Kills and reaps the child unless a test has already reaped it, so no child outlives the test
  // or stays a zombie.
  ~Child() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // Waits until exec has replaced the forked copy (its start time is fixed).
  void waitStarted() {
    // Polls up to 200 times at 5 ms intervals, about one second, and gives up silently if no start
    // time appears.
    for (int i = 0; i < 200 && !SimProcesses::processStartTime(static_cast<std::uint32_t>(pid)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Stays -1 if fork fails; the tests check this with ASSERT_GT before using it.
  pid_t pid = -1;
  // Set by tests that call waitpid themselves, so the destructor neither kills nor waits a second
  // time.
  bool reaped = false;
};

// The two hosts on bench A each list both ids, in ascending order. The host on bench B and the
// host without a bench folder each list only themselves.
TEST(SimProcessesTest, ToolsOnOneBenchSeeEachOtherAndNoOtherBench) {
  hbx::testing::TempFolder benchA, benchB;
  SimHost first(onBench(benchA.path()));
  SimHost second(onBench(benchA.path(), L"C:\\Other\\Copy"));
  SimHost elsewhere(onBench(benchB.path()));
  SimHost builtIn{SimHostOptions{}};

  const std::uint32_t a = first.processes().currentProcessId();
  const std::uint32_t b = second.processes().currentProcessId();
  EXPECT_NE(a, b);
  // Ids are per computer: the other bench may reuse a number, never a process.
  const std::vector<std::uint32_t> both = a < b ? std::vector<std::uint32_t>{a, b} : std::vector<std::uint32_t>{b, a};
  EXPECT_EQ(ids(first), both);
  EXPECT_EQ(ids(second), both);
  EXPECT_EQ(second.processes().processBaseName(a), L"8634FWUpgradeTool.exe");
  // The base name is the last path component, so "C:\Other\Copy" gives "Copy" even though it has
  // no extension.
  EXPECT_EQ(first.processes().processBaseName(b), L"Copy");
  EXPECT_EQ(ids(elsewhere), std::vector<std::uint32_t>{elsewhere.processes().currentProcessId()});
  EXPECT_EQ(ids(builtIn), std::vector<std::uint32_t>{builtIn.processes().currentProcessId()});

  // Ending the other copy removes it from the bench, and never ends this process.
  bool opened = false;
  std::uint32_t error = 0;
  // Ending b through the first host opens it and deletes the second host's registration. Asking to
  // end its own id is refused, and opened stays false.
  EXPECT_TRUE(first.processes().terminateProcess(b, 0, opened, error));
  EXPECT_TRUE(opened);
  EXPECT_FALSE(second.processes().ownRegistrationPresent());
  EXPECT_FALSE(contains(ids(first), b));
  EXPECT_FALSE(first.processes().terminateProcess(a, 0, opened, error));
  EXPECT_FALSE(opened);
}

// The update lock is held per bench folder. A second tool on bench A is refused while the first
// holds it, hosts on other folders or none lock independently, and unlocking lets the next tool
// take it.
TEST(SimProcessesTest, TheUpdateLockIsOnePerBench) {
  hbx::testing::TempFolder benchA;
  hbx::testing::TempFolder benchB;
  SimHost first(onBench(benchA.path()));
  SimHost second(onBench(benchA.path(), L"C:\\Other\\Copy"));
  SimHost elsewhere(onBench(benchB.path()));
  SimHost builtIn{SimHostOptions{}};
  ASSERT_TRUE(first.processes().tryLockUpdate());
  EXPECT_FALSE(second.processes().tryLockUpdate()) << "another tool on the bench holds it";
  EXPECT_TRUE(elsewhere.processes().tryLockUpdate());
  EXPECT_TRUE(builtIn.processes().tryLockUpdate());
  first.processes().unlockUpdate();
  EXPECT_TRUE(second.processes().tryLockUpdate());
  second.processes().unlockUpdate();
}

// Each registration is a file named after the id under the bench's processes folder; it exists
// while the SimHost lives and is gone once the host is destroyed.
TEST(SimProcessesTest, RegistrationIsRemovedAtExit) {
  hbx::testing::TempFolder bench;
  std::uint32_t id = 0;
  {
    SimHost host(onBench(bench.path()));
    id = host.processes().currentProcessId();
    EXPECT_TRUE(fs::exists(bench.path() / "processes" / std::to_string(id)));
  }
  EXPECT_FALSE(fs::exists(bench.path() / "processes" / std::to_string(id)));
}

TEST(SimProcessesTest, RealProcessOnTheBenchIsSeenAndEndedBySignal) {
  hbx::testing::TempFolder bench;
  Child child;
  ASSERT_GT(child.pid, 0);
  child.waitStarted();
  const fs::path folder = bench.path() / "processes";
  ASSERT_TRUE(
      SimProcesses::registerProcess(folder, 77, static_cast<std::uint32_t>(child.pid), L"8634FWUpgradeTool.exe"));
  // Registering id 77 a second time, here with this test's own pid, is refused.
  EXPECT_FALSE(SimProcesses::registerProcess(folder, 77, static_cast<std::uint32_t>(::getpid()), L"x.exe"));

  SimHost host(onBench(bench.path()));
  EXPECT_TRUE(contains(ids(host), 77));
  EXPECT_EQ(host.processes().processBaseName(77), L"8634FWUpgradeTool.exe");
  bool opened = false;
  std::uint32_t error = 0;
  // Ending a registered real process kills it with a signal, and its id disappears from the list.
  ASSERT_TRUE(host.processes().terminateProcess(77, 0, opened, error));
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  // Reaped here, so the destructor leaves the child alone.
  child.reaped = true;
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(contains(ids(host), 77));
}

// requestStop on a registered real process sends it SIGTERM, as WTERMSIG shows, instead of killing
// it outright.
TEST(SimProcessesTest, AToolOfTheBenchIsAskedToStopWithAnInterrupt) {
  hbx::testing::TempFolder bench;
  bench.write("bench.json", R"({"processes": [{"pid": 8, "image": "8634FWUpgradeTool.exe"}]})");
  Child child;
  ASSERT_GT(child.pid, 0);
  child.waitStarted();
  ASSERT_TRUE(SimProcesses::registerProcess(bench.path() / "processes", 77, static_cast<std::uint32_t>(child.pid),
                                            L"8634FWUpgradeTool.exe"));
  SimHost host(onBench(bench.path()));
  std::uint32_t error = 0;
  ASSERT_TRUE(host.processes().requestStop(77, error));
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  child.reaped = true;
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Itself, a process of the bench's description and an id nobody has
  // cannot be asked: only ending them outright is left.
  for (const std::uint32_t id : {host.processes().currentProcessId(), 8u, 12345u}) {
    EXPECT_FALSE(host.processes().requestStop(id, error)) << id;
  }
}

// When a host starts, it deletes registrations whose process has ended, whose pid now belongs to a
// process with another start time, or whose content does not parse. Files whose names are not ids
// are left alone.
TEST(SimProcessesTest, StaleAndMalformedRegistrationsAreDropped) {
  hbx::testing::TempFolder bench;
  const fs::path folder = bench.path() / "processes";
  {
    Child ended;
    ended.waitStarted();
    ASSERT_TRUE(SimProcesses::registerProcess(folder, 55, static_cast<std::uint32_t>(ended.pid), L"a.exe"));
  }  // killed and reaped: its registration is stale
  bench.write("processes/66", "pid=1\nstart=999999999999\nimage=init\n");  // a reused pid: start time differs
  bench.write("processes/88", "garbage");
  bench.write("processes/notes.txt", "not an id");

  SimHost host(onBench(bench.path()));
  const auto list = ids(host);
  EXPECT_EQ(list, std::vector<std::uint32_t>{host.processes().currentProcessId()});
  EXPECT_FALSE(host.processes().processBaseName(66).has_value());
  for (const char* name : {"55", "66", "88"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
  // "notes.txt" is not an id, so it is never taken as a registration and survives.
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  bool opened = true;
  std::uint32_t error = 0;
  // A dropped registration cannot be opened: opened comes back false although it started true.
  EXPECT_FALSE(host.processes().terminateProcess(55, 0, opened, error));
  EXPECT_FALSE(opened);
}

// bench.json can describe simulated processes. With "openable": false, the process stays in the
// list but has no name and cannot be ended.
TEST(SimProcessesTest, SimulatedProcessesOfTheBench) {
  hbx::testing::TempFolder bench;
  bench.write("bench.json", R"({"processes": [{"pid": 8, "image": "8634FWUpgradeTool.exe"},
                                               {"pid": 4, "image": "System", "openable": false}]})");
  SimHost host(onBench(bench.path()));
  auto list = ids(host);
  EXPECT_TRUE(contains(list, 8) && contains(list, 4));
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  // With room for only 2 ids, the list is cut to 2 entries even though more processes exist.
  EXPECT_EQ(host.processes().enumProcesses(2)->size(), 2u);  // the table's capacity
  EXPECT_EQ(host.processes().processBaseName(8), L"8634FWUpgradeTool.exe");
  EXPECT_FALSE(host.processes().processBaseName(4).has_value());

  bool opened = false;
  std::uint32_t error = 0;
  EXPECT_FALSE(host.processes().terminateProcess(4, 0, opened, error));
  EXPECT_TRUE(host.processes().terminateProcess(8, 0, opened, error));
  EXPECT_FALSE(contains(ids(host), 8));

  // Neither way of launching runs a program here; both report error 2.
  platform::ProcessLaunch launch = host.processes().createProcessAndWait(L"cmd.exe", L"C:\\", 1000);
  EXPECT_FALSE(launch.started);
  EXPECT_EQ(launch.error, 2u);
  EXPECT_EQ(host.processes().shellExecuteAndWait(L"devcon.exe", L"restart", 1000).error, 2u);
}

}  // namespace
}  // namespace hbx::sim
