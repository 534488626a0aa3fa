// The factory of the library's own block classes, by block type.
#pragma once

#include <cstdint>

namespace ulv {

class UlvOutOfCoreData;

// A new, unloaded block object of the class of type (1 to 10) for key, not
// counted; null for any other type and for classes not built in.
UlvOutOfCoreData* UlvMakeBuiltInBlock(uint32_t type, uint32_t key);

}  // namespace ulv
