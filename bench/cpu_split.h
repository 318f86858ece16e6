#pragma once
// Splits the process's CPU time between the simulated host and the program.
// The simulated driver and devices do their work on the thread that calls
// them, as a Windows driver runs in its caller's context, so the split is not
// by thread but by place: a profiling timer samples whichever thread is using
// the CPU, and each sample counts for the host when that thread is inside a
// port call (HostCall) and for the program otherwise. Timing each call with
// the thread's CPU clock instead would cost a system call on either side of
// every request, more than the program itself.
#include <cstdint>

namespace hbx::bench {

// Marks the calling thread as inside the host while it lives.
class HostCall {
 public:
  HostCall();
  ~HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
};

struct CpuSamples {
  std::uint64_t host = 0;
  std::uint64_t program = 0;
  double hostShare() const {
    return host + program == 0 ? 0 : static_cast<double>(host) / static_cast<double>(host + program);
  }
};

// Samples every `intervalUs` of the process's CPU time (ITIMER_PROF) until
// stopped; one sampler at a time.
class CpuSampler {
 public:
  explicit CpuSampler(int intervalUs);
  ~CpuSampler();
  CpuSampler(const CpuSampler&) = delete;
  CpuSampler& operator=(const CpuSampler&) = delete;
  CpuSamples samples() const;
};

// CPU time of the whole process so far (user and system), in seconds.
double processCpuSeconds();

}  // namespace hbx::bench
