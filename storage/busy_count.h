// UlvBusyCount: the lock word of a cache-use file and of its cache.
//
// It serves exactly two parties: the one thread that reads and writes the
// file (the library's calling thread) and one thread that prefetches it.
//   - The reading thread adds 1 and then waits until the count reads exactly
//     1, so it waits only while a prefetch runs; a prefetch cannot start
//     meanwhile, since the count stays odd from the moment the reader
//     announces itself.
//   - The prefetch moves the count from 0 to 2 with one compare-and-swap, so
//     it is refused whenever a reader holds the count or waits for it, and
//     there is no moment between its test and its claim in which a reader
//     could slip in.
// Hence a reader and the prefetch never run at once, and a reader waits at
// most until the prefetch's time budget is spent. REQUIRES: the reading
// thread never holds one count twice (it would wait for itself).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace ulv {

class UlvBusyCount {
 public:
  // The reading thread's side.
  void Enter() {
    m_count.fetch_add(1, std::memory_order_acq_rel);
    while (m_count.load(std::memory_order_acquire) != 1) std::this_thread::yield();
  }
  void Leave() { m_count.fetch_sub(1, std::memory_order_release); }

  // The prefetch's side: false (and nothing held) unless the count was 0.
  bool TryEnterPrefetch() {
    int32_t expected = 0;
    return m_count.compare_exchange_strong(expected, 2, std::memory_order_acq_rel, std::memory_order_relaxed);
  }
  void LeavePrefetch() { m_count.fetch_sub(2, std::memory_order_release); }

  // A reader holds the count or waits for it.
  bool IsHeldByReader() const { return (m_count.load(std::memory_order_acquire) & 1) != 0; }
  int32_t Get() const { return m_count.load(std::memory_order_acquire); }

  // Holds the count as the reading thread for a scope.
  class Scope {
   public:
    explicit Scope(UlvBusyCount& count) : m_count(count) { m_count.Enter(); }
    ~Scope() { m_count.Leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    UlvBusyCount& m_count;
  };

 private:
  std::atomic<int32_t> m_count{0};
};

}  // namespace ulv
