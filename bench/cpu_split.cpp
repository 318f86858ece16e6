#include "bench/cpu_split.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <atomic>
#include <csignal>

namespace hbx::bench {

namespace {

// Read by the signal handler on the thread it interrupts.
thread_local int t_hostDepth = 0;
std::atomic<std::uint64_t> g_hostSamples{0};
std::atomic<std::uint64_t> g_programSamples{0};

void onProfilingTick(int) {
  (t_hostDepth > 0 ? g_hostSamples : g_programSamples).fetch_add(1, std::memory_order_relaxed);
}

void setTimer(int intervalUs) {
  itimerval timer{};
  timer.it_interval.tv_sec = intervalUs / 1'000'000;
  timer.it_interval.tv_usec = intervalUs % 1'000'000;
  timer.it_value = timer.it_interval;
  setitimer(ITIMER_PROF, &timer, nullptr);
}

}  // namespace

HostCall::HostCall() { ++t_hostDepth; }
HostCall::~HostCall() { --t_hostDepth; }

CpuSampler::CpuSampler(int intervalUs) {
  g_hostSamples = 0;
  g_programSamples = 0;
  struct sigaction action {};
  action.sa_handler = onProfilingTick;
  // Calls the tick interrupts go on: the run must not see an EINTR of its own
  // waits or file locks because it is being measured.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPROF, &action, nullptr);
  setTimer(intervalUs);
}

CpuSampler::~CpuSampler() {
  setTimer(0);
  std::signal(SIGPROF, SIG_IGN);
}

CpuSamples CpuSampler::samples() const { return {g_hostSamples.load(), g_programSamples.load()}; }

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace hbx::bench
