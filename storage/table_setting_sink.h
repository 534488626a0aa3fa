// The container's window onto its model's position-table manager.
//
// A container file's header holds three position-table settings (the
// multi-file position extension, its index and the file position-table
// mode). The container hands them to the model's position-table manager when
// it is opened or created. That manager belongs to the out-of-core layer
// above storage, so storage declares only the one operation it calls, and
// the manager (UlvPositionTableManager) implements it.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

class ULV_API UlvTableSettingSink {
 public:
  virtual void SetTableSetting(uint32_t multiFilePositionExtension, uint32_t indexForMultiFilePositionExtension,
                               uint32_t filePositionTableMode) = 0;

 protected:
  // Never deleted through this interface: the container does not own it.
  ~UlvTableSettingSink() = default;
};

}  // namespace ulv
