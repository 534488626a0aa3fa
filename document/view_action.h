// UlvViewAction: the host's hook object for the view-level steps (end of a
// frame, assembly-tree moves, view snapshot and undo, box calculation).
//
// The host hands prototypes to the data space (UlvDataSpace::SetViewAction),
// which owns them; every view asks each prototype for a clone of its own
// when it is constructed (CreateForView; a null clone is dropped) and owns
// its clones. Each step calls the clones of its view through the protocol
// of hook_chain.h. The slots are all pure (the destructor aside) and keep
// their order, those the library never calls included.
#pragma once

#include "document/hook_chain.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvViewAction {
 public:
  struct ULV_API UlvViewActionInfo : UlvHookInfo {
    using UlvHookInfo::UlvHookInfo;
  };

  UlvViewAction() = default;
  UlvViewAction(const UlvViewAction&) = default;
  UlvViewAction& operator=(const UlvViewAction&) = default;
  virtual ~UlvViewAction();

  // A new clone for the view of info (the caller owns it), or null for none.
  virtual UlvViewAction* CreateForView(UlvViewActionInfo& info) = 0;
  // Never called by the library.
  virtual void OnReserved2(UlvViewActionInfo& info) = 0;
  virtual void OnReserved3(UlvViewActionInfo& info) = 0;
  virtual void OnReserved4(UlvViewActionInfo& info) = 0;
  // At the end of a frame; a stop only ends the chain.
  virtual void OnDrawFinished(UlvViewActionInfo& info) = 0;
  // When the assembly-tree position of the view follows the selection or
  // moves, and for every view showing the model after such a move; a stop
  // without default makes the tree operation return the result (bool).
  virtual void OnTreePositionChanged(UlvViewActionInfo& info) = 0;
  virtual void OnModelTreePositionChanged(UlvViewActionInfo& info) = 0;
  // Never called by the library.
  virtual void OnReserved8(UlvViewActionInfo& info) = 0;
  // At the start of the view's snapshot; a stop without default makes the
  // snapshot the result (a UlvViewInterface*, which the caller then owns).
  virtual void OnSnapShot(UlvViewActionInfo& info) = 0;
  // At the start of the view's undo; a stop without default makes the undo
  // return the result (long).
  virtual void OnUndo(UlvViewActionInfo& info) = 0;
  // Never called by the library.
  virtual void OnReserved11(UlvViewActionInfo& info) = 0;
  // From UlvViewInterface::UlvCalcMMBox, with extra pointing to a float
  // UlvMMBox preset empty; a stop without default hands that box out with
  // the result (bool).
  virtual void OnCalcMMBox(UlvViewActionInfo& info) = 0;

 protected:
  // Lets the chain go on: sets continue.
  void DoDefault(UlvViewActionInfo& info) { info.m_bContinue = true; }
};

}  // namespace ulv
