// Detached worker threads (the watchers of launched programs, the cache
// prefetch). The library's threads are few and short-lived; nothing joins them.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/export.h"

namespace ulv::plat {

// Stack size given to a thread that asks for less: the platform's minimum
// would leave no room for a signal handler of the host running on it.
inline constexpr size_t kMinThreadStackBytes = 64 * 1024;

// Runs body on a new detached thread with at least stackBytes of stack
// (raised to kMinThreadStackBytes and to what the platform requires; doubled
// while the system refuses the size). False when no thread could be started;
// body is then destroyed without having run.
ULV_API bool StartDetachedThread(std::function<void()> body, size_t stackBytes = 0);

}  // namespace ulv::plat
