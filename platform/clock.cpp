#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace ulv::plat {

namespace {
std::atomic<bool> g_fake{false};
std::atomic<uint32_t> g_fakeMs{0};
}  // namespace

uint32_t GetTickMs() {
  if (g_fake.load(std::memory_order_acquire)) return g_fakeMs.load(std::memory_order_acquire);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
  if (g_fake.load(std::memory_order_acquire)) {
    g_fakeMs.fetch_add(ms, std::memory_order_acq_rel);
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void UseFakeClock(bool on, uint32_t startMs) {
  // Switching on: the value first; switching off: the switch first. Either
  // way another thread never reads the new value through the old switch.
  if (!on) g_fake.store(false, std::memory_order_release);
  g_fakeMs.store(startMs, std::memory_order_release);
  if (on) g_fake.store(true, std::memory_order_release);
}

bool IsFakeClock() { return g_fake.load(std::memory_order_acquire); }

void SetFakeClock(uint32_t ms) { g_fakeMs.store(ms, std::memory_order_release); }

void AdvanceFakeClock(uint32_t ms) { g_fakeMs.fetch_add(ms, std::memory_order_acq_rel); }

}  // namespace ulv::plat
