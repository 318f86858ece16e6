/*
 * Implements the clock on a 10 MHz tick counter. With a nonzero scale, counters are steady_clock
 * time since construction divided by the scale, and waits are real sleeps multiplied by it. With
 * scale 0, a VirtualTime supplies both time and waits.
 */
#include "sim/host/sim_clock.h"

#include <cstdlib>
#include <ctime>
#include <thread>

#include "sim/host/virtual_time.h"

namespace hbx::sim {

namespace {
constexpr std::int64_t kFrequency = 10'000'000;  // 100 ns ticks, as Windows reports
}

// A negative scale falls back to 1.
SimClock::SimClock(double timeScale)
    : scale_(timeScale >= 0 ? timeScale : 1.0),
      start_(std::chrono::steady_clock::now()),
      calendarStart_(static_cast<std::int64_t>(std::time(nullptr))) {
  if (scale_ == 0) virtual_ = std::make_unique<VirtualTime>();
}

SimClock::~SimClock() = default;

void SimClock::sleepMs(std::uint32_t ms) {
  if (virtual_) {
    virtual_->sleepTicks(static_cast<std::int64_t>(ms) * (kFrequency / 1000));
    return;
  }
  const double realUs = static_cast<double>(ms) * 1000.0 * scale_;
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(realUs)));
}

void SimClock::waitUntil(std::int64_t counter) {
  const std::int64_t remaining = counter - performanceCounter();
  if (remaining <= 0) return;
  if (virtual_) {
    virtual_->sleepTicks(remaining);
    return;
  }
  // Ticks are 100 ns each, so 50,000 ticks at scale 0.001 sleep 5 µs.
  const double realNs = static_cast<double>(remaining) * 100.0 * scale_;
  std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(realNs)));
}

void SimClock::standStill(bool still) {
  if (virtual_) virtual_->standStill(still);
}

std::int64_t SimClock::realTicks() const {
  const auto real = std::chrono::steady_clock::now() - start_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(real).count() / 100;
}

std::int64_t SimClock::performanceCounter() {
  if (virtual_) return virtual_->now();
  // One real millisecond at scale 0.001 reads as 1000 virtual milliseconds.
  return static_cast<std::int64_t>(static_cast<double>(realTicks()) / scale_);
}

std::int64_t SimClock::performanceFrequency() { return kFrequency; }

std::int64_t SimClock::virtualMs() { return performanceCounter() / (kFrequency / 1000); }

std::int64_t SimClock::calendarSeconds() { return calendarStart_ + virtualMs() / 1000; }

double SimClock::scaleFromText(const char* text) {
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Rejects trailing text, negative values and NaN, which fails v >= 0.
  if (end == text || *end != '\0' || !(v >= 0) || v > 1e6) return 1.0;
  return v;
}

}  // namespace hbx::sim
