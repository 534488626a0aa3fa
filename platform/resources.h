// Resources of the host executable: named byte ranges under a named type
// ("RT_RCDATA" for the library's string tables and icons). The host (or a test)
// registers them; names and types match case-insensitively, as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/export.h"

namespace ulv::plat {

// The bytes are not copied: they must outlive the registration.
// Registering a type and name again replaces the earlier range.
ULV_API void RegisterResource(const char* type, const char* name, const void* data, size_t size);
ULV_API void UnregisterAllResources();
// Empty span when not found.
ULV_API std::span<const uint8_t> FindResource(const char* type, const char* name);

}  // namespace ulv::plat
