// The calling protocol of the host's hook objects, written once for every
// call site.
//
// A view holds clones of the host's hook objects (view actions and draw
// objects) in the order of their prototypes. A step of the library that the
// host may take over makes one info record for the view (continue and do
// default set, result 0, extra null unless the slot says otherwise) and
// calls the slot on each clone in turn:
//   - a hook that leaves continue set (or calls DoDefault) passes on to the
//     next clone;
//   - a hook that clears continue stops the chain; with do default still set
//     the built-in step then runs as if every hook had continued, with do
//     default cleared the step is skipped and the caller uses the record's
//     result, read as the slot's table says (a long, a bool or a pointer).
// When every hook continues, the built-in step runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"

namespace ulv {

class UlvViewInterface;

// The info record every hook slot receives (the view-action and draw-object
// records share this layout).
struct ULV_API UlvHookInfo {
  // All fields 0 or false.
  UlvHookInfo() = default;
  // The record of a chain call for view: continue and do default set,
  // result and extra 0.
  explicit UlvHookInfo(UlvViewInterface* view) : m_bContinue(true), m_bDoDefault(true), m_pView(view) {}

  // The result as a 32-bit long, as a bool (its low byte) and as a pointer.
  int32_t GetLongResult() const { return static_cast<int32_t>(static_cast<uint32_t>(m_u64Result)); }
  bool GetBoolResult() const { return (m_u64Result & 0xFFu) != 0; }
  template <class T>
  T* GetPointerResult() const {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(m_u64Result));
  }
  void SetLongResult(int32_t value) { m_u64Result = static_cast<uint32_t>(value); }
  void SetBoolResult(bool value) { m_u64Result = value ? 1u : 0u; }
  void SetPointerResult(const void* p) { m_u64Result = reinterpret_cast<uintptr_t>(p); }

  bool m_bContinue = false;
  bool m_bDoDefault = false;
  uint64_t m_u64Result = 0;
  UlvViewInterface* m_pView = nullptr;  // the view whose clones are called
  void* m_pExtra = nullptr;             // null unless the slot says otherwise
};

// Calls call(hook, info) on each hook in order while the hooks leave
// continue set. True when the built-in step is to run (every hook continued,
// or the one that stopped the chain left do default set); false when it is
// skipped and the caller takes info's result.
//   call: void (Hook* hook, Info& info)
template <class Hook, class Info, class Call>
inline bool UlvCallHookChain(const std::vector<Hook*>& hooks, Info& info, Call&& call) {
  for (Hook* hook : hooks) {
    call(hook, info);
    if (!info.m_bContinue) return info.m_bDoDefault;
  }
  return true;
}

}  // namespace ulv
