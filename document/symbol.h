// UlvSymbol: a host object drawn on top of a view (after the models, in the
// order of the view's symbol set). The host owns its symbols; a view only
// lists them (UlvViewInterface::UlvAddSymbol, UlvRemoveSymbol) and keeps
// each listed symbol's view pointer naming it: a symbol is listed by at most
// one view, a view that goes clears the view of every symbol it lists, and
// a symbol that goes leaves the set of the view listing it.
#pragma once

#include "platform/export.h"

namespace ulv {

class UlvViewInterface;

class ULV_API UlvSymbol {
 public:
  UlvSymbol() = default;
  // Copy the view pointer (a copy is listed by no view until it is added).
  UlvSymbol(const UlvSymbol&) = default;
  UlvSymbol& operator=(const UlvSymbol&) = default;
  virtual ~UlvSymbol();

  // Draws the symbol into the current GL context (OnDraw's result).
  bool Draw() { return OnDraw(); }
  // The view listing the symbol, null when none.
  UlvViewInterface* GetView() const { return m_pView; }

  // The virtual slots in their order: the destructor, OnDraw, then
  // IsDrawOnCapture (the host's symbols derive from this class).
 protected:
  virtual bool OnDraw() = 0;

 public:
  // Whether the symbol is drawn into captures too.
  virtual bool IsDrawOnCapture() { return true; }

 private:
  friend class UlvViewInterface;

  void SetView(UlvViewInterface* view) { m_pView = view; }

  UlvViewInterface* m_pView = nullptr;
};

}  // namespace ulv
