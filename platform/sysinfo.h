// System facts that file formats depend on.
#pragma once

#include <cstdint>

namespace ulv::plat {

// Views of mapped files and blocks of the file cache start at multiples of
// this. It is fixed, whatever the kernel's page size: stored layouts use it.
inline constexpr uint32_t kAllocationGranularity = 65536;

}  // namespace ulv::plat
