// The storage layer's window onto the document above it.
//
// A few file operations depend on state that the data space owns: snapshot
// files are dropped from the back while an undo or redo releases them and
// from the front otherwise, cache snapshots are numbered by the current
// snapshot index, mapped files honour the force-disable-mapping switch, and
// work buffers move off the stack when they exceed the stack budget. Storage
// never includes the document layer; it reads those four values through this
// interface, and the data space implements it by forwarding to its own
// public members (IsUndoing, GetCurBaseSnapShot, and the status record's
// IsForceDisableMapping and GetAvairableStackForUlvBase) and installs it with
// UlvSetStorageContext.
//
// Until a context is installed (or after it is removed), storage reads the
// default values object, which starts with the values of a fresh data space
// and which tests set directly.
#pragma once

#include <cstdint>

namespace ulv {

class UlvStorageContext {
 public:
  virtual ~UlvStorageContext() = default;

  // True while the data space is undoing: restoring a snapshot or cutting
  // off the redo tail, so that snapshot files are released from the back.
  virtual bool IsUndoing() const = 0;
  // Index of the data space's current snapshot; -1 when there is none.
  virtual int32_t GetCurBaseSnapShot() const = 0;
  // True when newly made mapped files must not map their medium.
  virtual bool IsForceDisableMapping() const = 0;
  // Bytes a work buffer may take on the stack; larger work uses the
  // process-wide scratch buffer.
  virtual uint32_t GetAvairableStackForUlvBase() const = 0;
};

// A context that holds its values: the default of the process and the
// stand-in tests use for the data space.
class UlvStorageContextValues final : public UlvStorageContext {
 public:
  bool IsUndoing() const override { return undoing; }
  int32_t GetCurBaseSnapShot() const override { return curBaseSnapShot; }
  bool IsForceDisableMapping() const override { return forceDisableMapping; }
  uint32_t GetAvairableStackForUlvBase() const override { return stackBudget; }

  bool undoing = false;
  int32_t curBaseSnapShot = -1;
  bool forceDisableMapping = false;
  uint32_t stackBudget = 200000;
};

// The context storage reads: the installed one, else the default values.
const UlvStorageContext& UlvGetStorageContext();

// Installs the context of the document layer; null returns to the default
// values. REQUIRES: the context outlives every storage call made while it
// is installed (the data space removes it before it is destroyed).
void UlvSetStorageContext(const UlvStorageContext* context);

// The process's default values (read while no context is installed).
UlvStorageContextValues& UlvGetDefaultStorageContext();

}  // namespace ulv
