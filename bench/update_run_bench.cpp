// Whole update runs of 1, 2, 4 and 8 hubs on the simulated bench with a
// device timing model (per-request latency, erase time) and the clock
// unscaled. Each run's wall time is set against its floor: the fixed waits
// and device times on the run's critical path, worked out from the same
// model. The program's overhead (wall - floor) should stay under 2% of the
// floor, and the program's own CPU time (the process's, less what the
// simulated host spends inside the port calls, see cpu_split.h) under 1% of
// the wall time.
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/update/run_fixture.h"
#include "bench/cpu_split.h"
#include "bench/metered_ports.h"

namespace {

using namespace hbx;
using namespace hbx::testing_run;

// The device timing model.
constexpr double kRequestMs = 0.5;  // one filter-driver request, as asked of the simulator
constexpr double kEraseMs = 250;    // one half image
// The program's fixed waits on the path of an update without reset.
constexpr double kErasePollMs = 100;      // erase status polls
constexpr double kAfterTableMs = 500;     // pause after each table write
constexpr double kAfterDownloadMs = 800;  // pause after each firmware download
constexpr double kTaskPollMs = 500;       // the main task's wait loop
constexpr double kEndOfRunMs = 500;       // before OK is enabled
// Requests of one hub outside erases and downloads: six registers read and
// written, the chip revision.
constexpr int kSetupRequests = 13;
constexpr int kTablePackets = 256 / 32;

// The read-back after the writes: both tables, then the firmware area's
// length and the area itself (its length + 32 bytes made up to 32), 32 bytes
// a request.
int readBackRequests(const std::vector<std::uint8_t>& image) {
  const int length = image[256] | (image[257] << 8);
  return 2 * kTablePackets + 1 + (length + 32 + 31) / 32;
}

// One half-image erase: the command, the polls that find it busy (each a read
// and a pause), the read that finds it done and its pause.
double eraseHalfMs(double requestMs) {
  const int busyPolls =
      kEraseMs > requestMs ? static_cast<int>(std::ceil((kEraseMs - requestMs) / (requestMs + kErasePollMs))) : 0;
  return requestMs + busyPolls * (requestMs + kErasePollMs) + requestMs + kErasePollMs;
}

// The floor of a run of `hubs` hubs whose firmware download sends `packets`
// packets: every hub prepares and writes its two tables at once; the
// downloads follow one another under the download lock; the last hub pauses
// after its download; the main task sees it at its next poll and then waits
// before the end.
// After its pause the last hub reads back what it was given (`readBack`
// requests).
double workersFloorMs(int hubs, int packets, int readBack, double requestMs) {
  const double tables = 2 * (2 * eraseHalfMs(requestMs) + kTablePackets * requestMs + kAfterTableMs);
  return kSetupRequests * requestMs + tables + hubs * packets * requestMs + kAfterDownloadMs + readBack * requestMs;
}
double floorMs(double workersMs) { return std::ceil(workersMs / kTaskPollMs) * kTaskPollMs + kEndOfRunMs; }

// One CPU sample a millisecond of the process's CPU time.
constexpr int kSampleIntervalUs = 1000;

sim::hub::HubBenchConfig timedBench(int hubs) {
  std::vector<sim::hub::HubConfig> list;
  for (int k = 0; k < hubs; ++k) {
    list.push_back(targetHub(k));
    list.back().requestMicros = static_cast<std::uint32_t>(kRequestMs * 1000);
    list.back().eraseMs = static_cast<std::uint32_t>(kEraseMs);
  }
  return benchOf(list);
}

}  // namespace

// With --log, every log line of the runs goes to standard error with the
// milliseconds since its run started, to see where a run spends its time.
// It also notes when the last worker finished, which the main task only
// sees at its next 500 ms poll.
class TimedLog : public sim::SimSystem {
 public:
  TimedLog(sim::SimHost& host, bool print) : sim::SimSystem(host.paths(), L"C:\\HBX\\x.exe", nullptr), print_(print) {}
  void outputDebugString(const std::wstring& text) override {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (text.find(L"Finish, bResult") != std::wstring::npos) lastWorkerMs = ms;
    if (print_) std::fprintf(stderr, "%8.1f %ls", ms, text.c_str());
  }
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<double> lastWorkerMs{0};

 private:
  bool print_;
};

// What one request really takes on this machine: the simulated driver
// completes a request by sleeping for its latency, and the sleep ends a
// little late. That lateness belongs to the simulated device, not to the
// program, so the floor uses the measured duration.
double measuredRequestMs() {
  constexpr int kSamples = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSamples; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(kRequestMs * 1000)));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSamples;
}

// What one run came to.
struct RunFigures {
  double wallMs = 0;
  double floorMs = 0;
  double workersMs = 0;
  double workersFloorMs = 0;
  double cpuMs = 0;  // the whole process
  bench::CpuSamples samples;
  std::uint32_t requests = 0;
  int packets = 0;
  bool passed = false;
};

RunFigures measureRun(int hubs, bool withLog, double requestMs) {
  std::unique_ptr<bench::MeteredPorts> metered;
  RunFixture run(timedBench(hubs), {}, 1.0, [&](const platform::Ports& host) {
    metered = std::make_unique<bench::MeteredPorts>(host);
    return metered->ports();
  });
  run.host().hubBench().setTracing(false);
  run.useCarriedImage();
  TimedLog timed(run.host(), withLog);
  // The debug output is the host's too (OutputDebugStringW).
  bench::MeteredSystem timedOutput(timed);
  log::setDebugOutput(&timedOutput);
  log::vDEBUG_SetLevel(3);
  RunFigures figures;
  const double cpuBefore = bench::processCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  timed.start = start;
  {
    const bench::CpuSampler sampler(kSampleIntervalUs);
    run.run();
    figures.samples = sampler.samples();
  }
  figures.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  figures.cpuMs = (bench::processCpuSeconds() - cpuBefore) * 1000;
  {
    std::lock_guard<std::mutex> lock(run.host().hubBench().mutex());
    figures.requests = run.chip(0).requestCount();
  }
  // The download sends the staged file in 32-byte packets. Packets actually
  // sent: what is neither set-up, erase nor table request.
  const int erasePolls =
      static_cast<int>(std::lround((eraseHalfMs(requestMs) - requestMs) / (requestMs + kErasePollMs)));
  const int readBack = readBackRequests(run.carriedImage);
  figures.packets =
      static_cast<int>(figures.requests) - kSetupRequests - 2 * (2 * (1 + erasePolls) + kTablePackets) - readBack;
  figures.workersFloorMs = workersFloorMs(hubs, figures.packets, readBack, requestMs);
  figures.workersMs = timed.lastWorkerMs.load();
  figures.floorMs = floorMs(figures.workersFloorMs);
  figures.passed = run.exitCode() == 0;
  log::setDebugOutput(nullptr);
  return figures;
}

int main(int argc, char** argv) {
  // --log: every log line to standard error; --repeat N: N runs of each
  // size (the row shows the run of median wall time, the CPU split pools the
  // samples of all N).
  bool withLog = false;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--log") withLog = true;
    if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
  }
  log::vDEBUG_SetLevel(0);
  // The simulated requests complete by sleeping; without timer slack their
  // durations stay close to the model's.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const double requestMs = measuredRequestMs();
  std::printf("request %.3f ms asked, %.3f ms measured\n", kRequestMs, requestMs);
  // wall/floor: the whole run; workers/floor: until the last worker ends
  // (before the main task's poll rounds it up to 500 ms). cpu_ms is the
  // whole process; program_cpu and sim_cpu are its two parts in % of the
  // wall time, split by the samples.
  std::printf(
      "hubs  wall_ms  floor_ms  wall_over_floor_%%  workers_ms  floor_ms  over_%%  cpu_ms  program_cpu_%%  "
      "sim_cpu_%%  samples  requests  packets\n");
  bool withinLimits = true;
  for (int hubs : {1, 2, 4, 8}) {
    std::vector<RunFigures> runs;
    bench::CpuSamples pooled;
    double cpuMs = 0;
    double wallMs = 0;
    bool passed = true;
    for (int r = 0; r < repeat; ++r) {
      runs.push_back(measureRun(hubs, withLog, requestMs));
      pooled.host += runs.back().samples.host;
      pooled.program += runs.back().samples.program;
      cpuMs += runs.back().cpuMs;
      wallMs += runs.back().wallMs;
      passed = passed && runs.back().passed;
    }
    std::sort(runs.begin(), runs.end(), [](const RunFigures& a, const RunFigures& b) { return a.wallMs < b.wallMs; });
    const RunFigures& median = runs[runs.size() / 2];
    // The CPU of all runs against the wall time of all runs.
    const double simCpuPct = 100 * cpuMs * pooled.hostShare() / wallMs;
    const double programCpuPct = 100 * cpuMs / wallMs - simCpuPct;
    const double overPct = 100 * (median.wallMs - median.floorMs) / median.floorMs;
    std::printf("%4d  %7.0f  %8.0f  %17.2f  %10.0f  %8.0f  %6.2f  %6.1f  %13.2f  %9.2f  %7llu  %8u  %7d%s\n", hubs,
                median.wallMs, median.floorMs, overPct, median.workersMs, median.workersFloorMs,
                100 * (median.workersMs - median.workersFloorMs) / median.workersFloorMs, cpuMs / repeat, programCpuPct,
                simCpuPct, static_cast<unsigned long long>(pooled.host + pooled.program), median.requests,
                median.packets, passed ? "" : "  RUN FAILED");
    withinLimits = withinLimits && passed && overPct < 2 && programCpuPct < 1;
  }
  std::printf(withinLimits ? "within limits\n" : "OUT OF LIMITS\n");
  return withinLimits ? 0 : 1;
}
