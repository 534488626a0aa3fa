// The out-of-core layer's window onto the document above it.
//
// Block objects depend on a few things the data space owns: the two memory
// modes of its status record (rich memory: keep each block's raw image
// between activations; forbid auto inactivate: every block object gets a
// memory record of its own instead of sharing its class's), the resolution
// ratio and the level ratio of the resolution mode, and, per open model, the
// copies of the host's callback tables (the factories of host block types
// and the position collect and replace functions by row and attribute key).
// This layer never includes the document layer; it reads those values
// through this interface. The data space implements it by forwarding to its
// own public members (UlvDataSpaceStatus::IsRichMemoryMode,
// IsForbidAutoInactivate, GetResolutionRatio, GetResolutionLevelRatio; the
// open UlvModelStatus whose key owner holds the key and its
// GetGetOutOfCoreDataFunc, GetAllPositionFunc and GetReplaceAllPositionFunc)
// and installs it with UlvSetOutOfCoreContext.
//
// Models are found by manager key on every use: nothing here or in the block
// objects keeps a model pointer, so a closed model is never reached.
//
// Until a context is installed (or after it is removed), the layer reads the
// default values object, which starts with the values of a fresh data space
// (rich memory on, forbid off, ratio 1.0, level ratio 0.0, no open model)
// and which tests set directly.
#pragma once

#include <cstdint>
#include <map>

#include "outofcore/host_callbacks.h"

namespace ulv {

class UlvModelStatus;  // the document layer's; only passed through here

class UlvOutOfCoreContext {
 public:
  virtual ~UlvOutOfCoreContext() = default;

  virtual bool IsRichMemoryMode() const = 0;
  virtual bool IsForbidAutoInactivate() const = 0;
  virtual float GetResolutionRatio() const = 0;
  // The level ratio of the resolution mode (0.0 in the default values).
  virtual double GetResolutionLevelRatio() const = 0;

  // True when an open model's key owner holds key.
  virtual bool HasModel(uint32_t key) const = 0;
  // That model's status record; null when none (and always in tests, where
  // no document layer exists). Returned to callers, never kept.
  virtual UlvModelStatus* FindModelStatus(uint32_t key) const = 0;
  // The model's copies of the host tables; null entries are unregistered,
  // and every entry is null when no open model holds key.
  virtual UlvGetOutOfCoreDataFunc GetGetOutOfCoreDataFunc(uint32_t key, uint32_t typeByte) const = 0;
  virtual UlvGetAllPositionFunc GetAllPositionFunc(uint32_t key, uint32_t row, uint32_t attributeKey) const = 0;
  virtual UlvReplaceAllPositionFunc GetReplaceAllPositionFunc(uint32_t key, uint32_t row,
                                                              uint32_t attributeKey) const = 0;
};

// The callback tables of one model.
struct UlvModelCallbackTables {
  UlvGetAllPositionFuncTable getAllPosition{};
  UlvReplaceAllPositionFuncTable replaceAllPosition{};
  UlvGetOutOfCoreDataFuncTable getOutOfCoreData{};
};

// A context that holds its values: the default of the process and the
// stand-in tests use for the data space. A model "opens" for a key when its
// tables are entered in models.
class UlvOutOfCoreContextValues final : public UlvOutOfCoreContext {
 public:
  bool IsRichMemoryMode() const override { return richMemoryMode; }
  bool IsForbidAutoInactivate() const override { return forbidAutoInactivate; }
  float GetResolutionRatio() const override { return resolutionRatio; }
  double GetResolutionLevelRatio() const override { return resolutionLevelRatio; }
  bool HasModel(uint32_t key) const override { return models.count(key) != 0; }
  UlvModelStatus* FindModelStatus(uint32_t) const override { return nullptr; }
  UlvGetOutOfCoreDataFunc GetGetOutOfCoreDataFunc(uint32_t key, uint32_t typeByte) const override;
  UlvGetAllPositionFunc GetAllPositionFunc(uint32_t key, uint32_t row, uint32_t attributeKey) const override;
  UlvReplaceAllPositionFunc GetReplaceAllPositionFunc(uint32_t key, uint32_t row,
                                                      uint32_t attributeKey) const override;

  bool richMemoryMode = true;
  bool forbidAutoInactivate = false;
  float resolutionRatio = 1.0f;
  double resolutionLevelRatio = 0.0;
  std::map<uint32_t, UlvModelCallbackTables> models;
};

// The context the layer reads: the installed one, else the default values.
const UlvOutOfCoreContext& UlvGetOutOfCoreContext();

// Installs the context of the document layer; null returns to the default
// values. REQUIRES: the context outlives every out-of-core call made while
// it is installed (the data space removes it before it is destroyed).
void UlvSetOutOfCoreContext(const UlvOutOfCoreContext* context);

// The process's default values (read while no context is installed).
UlvOutOfCoreContextValues& UlvGetDefaultOutOfCoreContext();

}  // namespace ulv
