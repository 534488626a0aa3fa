#include "outofcore/block_factory.h"

#include "outofcore/block_type.h"

namespace ulv {

// Each block class adds its case here: new UlvModel(key, false) for
// eBlockTypeModel, and so on for the ten types.
UlvOutOfCoreData* UlvMakeBuiltInBlock(uint32_t type, uint32_t key) {
  (void)key;
  switch (type) {
    default:
      return nullptr;
  }
}

}  // namespace ulv
