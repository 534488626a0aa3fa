/*
 * Holds one process-wide flag per key, atomic so that one thread may set while another reads.
 */
#include "platform/keystate.h"

#include <atomic>

namespace ulv::plat {

namespace {
std::atomic<bool> g_keys[3];
}

void SetKeyDown(Key key, bool down) { g_keys[static_cast<int>(key)].store(down, std::memory_order_relaxed); }

bool IsKeyDown(Key key) { return g_keys[static_cast<int>(key)].load(std::memory_order_relaxed); }

}  // namespace ulv::plat
