// The current process and the processes around it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv::plat {

ULV_API uint32_t GetCurrentProcessId();

// Full path of the host executable (from /proc/self/exe), or the test
// override when one is set.
ULV_API CString GetHostExecutablePath();
// Test seam; an empty path removes the override.
ULV_API void SetHostExecutablePathForTest(const CString& path);

// Ids of the running processes (from /proc). False when the list cannot be
// read: callers must treat that as "unknown", never as "none running".
ULV_API bool ListRunningProcesses(std::vector<uint32_t>& pids);
// A process counts as gone only when kill(pid, 0) fails with ESRCH.
ULV_API bool IsProcessRunning(uint32_t pid);

}  // namespace ulv::plat
