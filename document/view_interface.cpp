/*
 * Builds a view's parts, ties them to the data space's view status and takes them apart again. The
 * constructor registers the view, clones the hooks and then creates drawer, tree and selection
 * manager; the destructor closes the view first and unregisters it last. SnapShot moves copies of
 * those parts into a detached view, and Undo feeds them back in the same order, stopping at the
 * first part that fails. Box calculation, snapshot and undo first run the hook chain, which can
 * replace the built-in work. The set of live views guards symbol bookkeeping, because a symbol's
 * view pointer may be stale.
 */
#include "document/view_interface.h"

#include "document/data_space.h"
#include "document/render_seam.h"
#include "document/selection_manager.h"
#include "document/symbol.h"
#include "document/view.h"
#include "document/view_status.h"

namespace ulv {

namespace {

// Every view that exists: a symbol may still name a view that has gone
// (a copy of a symbol names its source's view), and such a view is never
// followed.
std::set<const UlvViewInterface*>& LiveViews() {
  // Allocated once and never deleted, so a view destroyed during static destruction can still look
  // itself up and erase itself.
  static auto* const s_pViews = new std::set<const UlvViewInterface*>();
  return *s_pViews;
}

// Asks each prototype for a clone for view, keeping those it gives.
template <class Info, class Hook>
void CloneHooks(const std::vector<Hook*>& prototypes, UlvViewInterface* view, std::vector<Hook*>& clones) {
  for (Hook* prototype : prototypes) {
    // A fresh info for each prototype keeps what one hook writes into it from reaching the next.
    Info info(view);
    if (Hook* clone = prototype->CreateForView(info)) clones.push_back(clone);
  }
}

}  // namespace

UlvViewInterface::UlvViewInterface(bool detached) : m_bDetached(detached) {
  // Registered before any hook runs, so a symbol that a hook adds to this view already counts as
  // naming a live view. The subclass part is not constructed yet, so nothing called from here may
  // use the view's pure virtual functions.
  LiveViews().insert(this);
  const UlvDataSpace* space = UlvDataSpace::GetInstance();
  // The hooks are cloned before the drawer, tree and selection manager exist, so CreateForView
  // sees null for all three.
  CloneHooks<UlvViewAction::UlvViewActionInfo>(space->GetViewAction(), this, m_vViewAction);
  CloneHooks<UlvDrawObject::UlvDrawObjectInfo>(space->GetDrawObject(), this, m_vDrawObject);
  m_pDraw = UlvGetDrawerSeam().CreateDrawer(this);
  m_pTree = UlvGetAssemblyTreeSeam().CreateTreeHead(this);
  m_pSelection = new UlvSelectionManager(this);
}

void UlvViewInterface::CloseBeforeDestruction() {
  // A snapshot copy shares its source's status pointer, but the status names the source. This
  // comparison keeps the destruction of a copy from closing the source view.
  if (m_pViewStatus != nullptr && m_pViewStatus->GetUlvViewInterface() == this) {
    UlvDataSpace::GetInstance()->CloseView(m_pViewStatus);
    // Should the close fail, the status at least forgets this view.
    if (m_pViewStatus != nullptr) m_pViewStatus->m_view.Share(nullptr);
    m_pViewStatus = nullptr;
  }
}

UlvViewInterface::~UlvViewInterface() {
  CloseBeforeDestruction();
  // The symbols are not owned and may outlive the view, so their back pointers are cleared while
  // the set still exists.
  for (UlvSymbol* symbol : m_setSymbol) symbol->SetView(nullptr);
  if (m_pDraw != nullptr) UlvGetDrawerSeam().DeleteDrawer(m_pDraw);
  if (m_pTree != nullptr) UlvGetAssemblyTreeSeam().DeleteTreeRing(m_pTree);
  delete m_pSelection;
  for (UlvViewAction* clone : m_vViewAction) delete clone;
  for (UlvDrawObject* clone : m_vDrawObject) delete clone;
  // Erased last, so code run by the deletions above still finds this view live.
  LiveViews().erase(this);
}

void UlvViewInterface::StoreState(std::vector<uint8_t>& state) { state.clear(); }

// Must read exactly what StoreState wrote. The base pair agrees on zero bytes: offset stays 0 and
// equals the empty state's size, so Undo returns 0. A subclass that overrides one needs to
// override the other.
void UlvViewInterface::LoadState(uint64_t&, const std::vector<uint8_t>&) {}

void UlvViewInterface::UlvInvalidate() {
  if (m_pDraw != nullptr) UlvGetDrawerSeam().SetRedrawFlag(m_pDraw);
}

bool UlvViewInterface::UlvIsWindowVisible() { return false; }

bool UlvViewInterface::UlvIsDrawTriangle() {
  const UlvDrawStatus* settings = GetDrawStatus();
  return (settings != nullptr ? *settings : UlvDataSpace::GetDrawStatus()).m_bDrawTriangle;
}

bool UlvViewInterface::UlvIsDrawLine() {
  const UlvDrawStatus* settings = GetDrawStatus();
  return (settings != nullptr ? *settings : UlvDataSpace::GetDrawStatus()).m_bDrawLine;
}

bool UlvViewInterface::UlvCalcMMBox(UlvMMBox& box) {
  // Hooks write into this local box, so the caller's box keeps its value when the chain runs
  // through to the default.
  UlvMMBox hookBox(nullptr);
  UlvViewAction::UlvViewActionInfo info(this);
  info.m_pExtra = &hookBox;
  if (UlvCallHookChain(m_vViewAction, info, [](UlvViewAction* hook, auto& i) { hook->OnCalcMMBox(i); })) {
    return false;
  }
  box = hookBox;
  return info.GetBoolResult();
}

const std::set<UlvModelStatus*>& UlvViewInterface::UlvGetModelForDraw() const {
  // The function returns a reference, so the empty set for a view without status has to outlive
  // the call.
  static const std::set<UlvModelStatus*>* const s_pNone = new std::set<UlvModelStatus*>();
  return m_pViewStatus != nullptr ? m_pViewStatus->GetModel() : *s_pNone;
}

UlvDrawStatus* UlvViewInterface::GetDrawStatus() {
  return m_pViewStatus != nullptr ? &m_pViewStatus->GetDrawStatus() : nullptr;
}

const UlvDrawStatus* UlvViewInterface::GetDrawStatus() const {
  return m_pViewStatus != nullptr ? &m_pViewStatus->GetDrawStatus() : nullptr;
}

void UlvViewInterface::UlvAddSymbol(UlvSymbol* symbol) {
  if (symbol == nullptr) return;
  UlvViewInterface* other = symbol->GetView();
  // The old view may already be destroyed: its address is looked up among the live views before it
  // is dereferenced. Erasing a symbol it does not list does nothing.
  if (other != nullptr && other != this && LiveViews().count(other) != 0) other->m_setSymbol.erase(symbol);
  m_setSymbol.insert(symbol);
  symbol->SetView(this);
}

void UlvViewInterface::UlvRemoveSymbol(UlvSymbol* symbol) {
  if (symbol == nullptr) return;
  m_setSymbol.erase(symbol);
  // A symbol another view lists keeps naming that view.
  if (symbol->GetView() == this) symbol->SetView(nullptr);
}

void UlvViewInterface::ForgetSymbol(UlvSymbol* symbol) {
  UlvViewInterface* view = symbol->GetView();
  // A copied symbol can name a view that does not list it; the erase then finds nothing and the
  // original stays listed.
  if (view != nullptr && LiveViews().count(view) != 0) view->m_setSymbol.erase(symbol);
}

UlvViewInterface* UlvViewInterface::SnapShot() {
  UlvViewAction::UlvViewActionInfo info(this);
  if (!UlvCallHookChain(m_vViewAction, info, [](UlvViewAction* hook, auto& i) { hook->OnSnapShot(i); })) {
    return info.GetPointerResult<UlvViewInterface>();
  }
  // A UlvView, or a class derived from it, is copied as a plain UlvView; other views supply their
  // copy through CreateInstance.
  UlvViewInterface* copy = dynamic_cast<UlvView*>(this) != nullptr ? new UlvView(nullptr, true) : CreateInstance();
  if (copy == nullptr) return nullptr;
  const UlvDrawerSeam& drawers = UlvGetDrawerSeam();
  const UlvAssemblyTreeSeam& trees = UlvGetAssemblyTreeSeam();
  // The copy's constructor has already made its own drawer, tree and selection manager. They are
  // released here because the snapshots below overwrite the pointers.
  if (copy->m_pDraw != nullptr) drawers.DeleteDrawer(copy->m_pDraw);
  if (copy->m_pTree != nullptr) trees.DeleteTreeRing(copy->m_pTree);
  delete copy->m_pSelection;
  copy->m_pDraw = m_pDraw != nullptr ? drawers.SnapShotDrawer(m_pDraw) : nullptr;
  copy->m_pTree = m_pTree != nullptr ? trees.SnapShotTree(m_pTree) : nullptr;
  copy->m_pSelection = m_pSelection->SnapShot();
  copy->m_pViewStatus = m_pViewStatus;
  copy->m_vDrawTime = m_vDrawTime;
  copy->m_SceneBox = m_SceneBox;
  copy->m_bCurTreeDisp = m_bCurTreeDisp;
  copy->m_bCurTreeDispInitialized = m_bCurTreeDispInitialized;
  // Runs on this view but writes into the copy's buffer, where Undo later reads it.
  StoreState(copy->m_vState);
  copy->m_pSnapShotSource = this;
  return copy;
}

int32_t UlvViewInterface::Undo(UlvViewInterface* snapShot) {
  if (snapShot == nullptr) return 10;
  UlvViewAction::UlvViewActionInfo info(this);
  if (!UlvCallHookChain(m_vViewAction, info, [](UlvViewAction* hook, auto& i) { hook->OnUndo(i); })) {
    return info.GetLongResult();
  }
  // A part this view has can only come back from the snapshot's copy of it.
  if (m_pDraw != nullptr) {
    if (UlvGetDrawerSeam().UndoDrawer(m_pDraw, snapShot->m_pDraw) != 0) return 10;
  } else if (snapShot->m_pDraw != nullptr) {
    return 10;
  }
  if (m_pTree != nullptr) {
    // UndoTree may hand back a different ring head. It goes through a local variable, so m_pTree
    // changes only on success.
    UlvOpenGLDrawAssemblyTree* head = m_pTree;
    if (UlvGetAssemblyTreeSeam().UndoTree(m_pTree, snapShot->m_pTree, &head) != 0) return 20;
    m_pTree = head;
  } else if (snapShot->m_pTree != nullptr) {
    return 20;
  }
  if (snapShot->m_pSelection == nullptr || m_pSelection->Undo(snapShot->m_pSelection) != 0) return 30;
  // Reached once drawer, tree and selections are restored, so results 10, 20 and 30 leave the
  // fields from here on unchanged, while 40 comes after all of them were set.
  m_pViewStatus = snapShot->m_pViewStatus;
  m_vDrawTime = snapShot->m_vDrawTime;
  m_SceneBox = snapShot->m_SceneBox;
  m_bCurTreeDisp = snapShot->m_bCurTreeDisp;
  m_bCurTreeDispInitialized = snapShot->m_bCurTreeDispInitialized;
  uint64_t offset = 0;
  LoadState(offset, snapShot->m_vState);
  return offset == snapShot->m_vState.size() ? 0 : 40;
}

void UlvViewInterface::AddTreeOfModel(UlvModelStatus* model) {
  if (m_pTree != nullptr) UlvGetAssemblyTreeSeam().AddTreeOfModel(m_pTree, model);
}

void UlvViewInterface::RemoveTreeOfModel(const UlvModelStatus* model) {
  // The removed tree may be the current head, so the head the seam returns replaces the stored
  // one.
  if (m_pTree != nullptr) m_pTree = UlvGetAssemblyTreeSeam().RemoveTreeOfModel(m_pTree, model);
}

void UlvViewInterface::ClearSelectionsOfLeavingModel() {
  m_pSelection->DeleteAllSelection();
  if (m_pDraw != nullptr) UlvGetDrawerSeam().ClearKeptHighlights(m_pDraw);
}

void UlvAddDrawTimeInfo(UlvViewInterface* view, uint32_t milliseconds) {
  if (view == nullptr) return;
  std::vector<double>& window = view->m_vDrawTime;
  if (window.size() >= UlvViewInterface::s_iDrawTimeInfoNum) {
    // Keeps the newest nine entries to make room for one: with ten held, end() - 9 is the second
    // entry, so one is erased and the push brings the count back to ten.
    window.erase(window.begin(), window.end() - (UlvViewInterface::s_iDrawTimeInfoNum - 1));
  }
  window.push_back(milliseconds);
}

void UlvResetDrawTimeInfo(UlvViewInterface* view) {
  if (view != nullptr) view->m_vDrawTime.clear();
}

}  // namespace ulv
