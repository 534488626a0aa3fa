// UlvViewInterface: one drawing surface as the rest of the library sees it.
//
// Ownership: a view owns its drawer and its assembly-tree overlay (the ring
// head; both made through the render seam, null without a drawing layer),
// its selection manager and its clones of the host's hook objects (made
// from the data space's prototypes when the view is constructed; a null
// clone is dropped). It lists the host's symbols without owning them. Its
// view status belongs to the data space: set by UlvDataSpace::OpenView,
// cleared when that status is destroyed.
//
// A view destroyed while its status names it is closed first
// (UlvDataSpace::CloseView), so the data space never keeps a freed view.
//
// A snapshot copy (SnapShot) is a detached view without window that owns
// the snapshots of this view's drawer, overlay and selection manager and
// carries its status pointer, draw-time window, scene box, tree-display
// flags and StoreState bytes; its snapshot source names this view. Undo
// copies them back.
//
// The virtual slots keep the order below; those marked pure are for the
// subclass (UlvView, or the host's own view) to provide.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "document/draw_object.h"
#include "document/view_action.h"
#include "foundation/box.h"
#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "foundation/vector3.h"
#include "platform/export.h"
#include "platform/geometry.h"

namespace ulv {

class UlvEye;
class UlvModelStatus;
class UlvOpenGLDraw;
class UlvOpenGLDrawAssemblyTree;
class UlvSelectionManager;
class UlvSymbol;
class UlvViewStatus;
struct UlvDrawStatus;

class UlvViewInterface;

// The draw-time window of view: UlvAddDrawTimeInfo appends a frame time,
// dropping the oldest when the window is full; UlvResetDrawTimeInfo empties
// it. A null view does nothing.
ULV_API void UlvAddDrawTimeInfo(UlvViewInterface* view, uint32_t milliseconds);
ULV_API void UlvResetDrawTimeInfo(UlvViewInterface* view);

class ULV_API UlvViewInterface {
 public:
  // The draw-time window holds at most this many frame times.
  static constexpr size_t s_iDrawTimeInfoNum = 10;

  explicit UlvViewInterface(bool detached);
  UlvViewInterface(const UlvViewInterface&) = delete;
  UlvViewInterface& operator=(const UlvViewInterface&) = delete;
  virtual ~UlvViewInterface();

  // A new view of the same class without window (the caller owns it).
  virtual UlvViewInterface* CreateInstance() = 0;

 protected:
  // Closes the view in the data space when its status still names it (what
  // the destructor does first). A subclass calls it from its own destructor
  // so that whatever the close runs (listeners, pending saves) still meets a
  // whole view; a second call does nothing.
  void CloseBeforeDestruction();

  // The subclass's own state for snapshots: StoreState appends it (the base
  // empties the vector), LoadState reads it back from offset and advances
  // offset by what it read (the base reads nothing).
  virtual void StoreState(std::vector<uint8_t>& state);
  virtual void LoadState(uint64_t& offset, const std::vector<uint8_t>& state);

 public:
  virtual bool UlvIsRotateModelMode() = 0;
  virtual void UlvSetRotateModelMode(bool on) = 0;
  virtual void UlvSetRotateModelCenter(const ECoord3& centre) = 0;
  virtual ECoord3 UlvGetRotateModelCenter() = 0;
  // Fits the camera to box with a margin factor.
  virtual void UlvAutoScale(const EBox& box, double scale) = 0;
  virtual EMatrix4 UlvGetModelviewProjectionMatrix() = 0;
  virtual EMatrix4 UlvGetModelviewProjectionMatrixInv() = 0;
  virtual EMatrix4 UlvGetModelviewMatrix() = 0;
  virtual EMatrix4 UlvGetModelviewMatrixInv() = 0;
  virtual EMatrix4 UlvGetProjectionMatrix() = 0;
  virtual CRect UlvGetViewportRect() = 0;
  virtual bool UlvGetWindowRect(CRect& rect) = 0;
  // Asks for a repaint: the base sets the drawer's redraw flag.
  virtual void UlvInvalidate();
  // Repaints at once.
  virtual void UlvRedrawWindow() = 0;
  // False in the base.
  virtual bool UlvIsWindowVisible();
  // The view status's DrawTriangle and DrawLine settings (the data space's
  // defaults without a status).
  virtual bool UlvIsDrawTriangle();
  virtual bool UlvIsDrawLine();
  virtual bool UlvIsPerspectiveMode() = 0;
  // The perspective frustum; false when the view has none.
  virtual bool UlvGetFrustum(double& left, double& right, double& bottom, double& top, double& nearZ,
                             double& farZ) = 0;
  virtual void UlvSynchronizeView(UlvViewInterface* other) = 0;
  // Lets a view-action hook supply the box: true with its box when a hook
  // stopped without default and answered true; false with box untouched
  // otherwise.
  virtual bool UlvCalcMMBox(UlvMMBox& box);
  virtual void UlvSetViewToEye(UlvEye& eye) = 0;
  virtual void UlvSetEyeToView(const UlvEye& eye) = 0;
  // The models to draw: the view status's models (none without a status).
  virtual const std::set<UlvModelStatus*>& UlvGetModelForDraw() const;

  // The view's settings: its status's, null while the view is not open.
  UlvDrawStatus* GetDrawStatus();
  const UlvDrawStatus* GetDrawStatus() const;
  UlvViewStatus* GetViewStatus() const { return m_pViewStatus; }

  // Lists symbol (taking it from another view listing it) and makes this
  // view its view; UlvRemoveSymbol unlists it and clears its view.
  void UlvAddSymbol(UlvSymbol* symbol);
  void UlvRemoveSymbol(UlvSymbol* symbol);
  std::set<UlvSymbol*>::const_iterator UlvGetBeginSymbol() const { return m_setSymbol.begin(); }
  std::set<UlvSymbol*>::const_iterator UlvGetEndSymbol() const { return m_setSymbol.end(); }

  bool IsCurTreeDisp() const { return m_bCurTreeDisp; }
  void SetCurTreeDisp(bool on) { m_bCurTreeDisp = on; }
  bool IsCurTreeDispInitialized() const { return m_bCurTreeDispInitialized; }
  void SetCurTreeDispInitialized(bool on) { m_bCurTreeDispInitialized = on; }

  // A snapshot copy of the view (see above; the caller owns it), or what a
  // view-action hook's OnSnapShot stopped with; null when the copy cannot be
  // made.
  UlvViewInterface* SnapShot();
  // Restores the view from a snapshot copy: 0; 10 a null snapshot or the
  // drawer's undo failed, 20 the overlay's, 30 the selection manager's, 40
  // LoadState did not read exactly the stored bytes; or what a view-action
  // hook's OnUndo stopped with. Parts restored before a failure stay.
  int32_t Undo(UlvViewInterface* snapShot);

  // The parts the view owns; null drawer and overlay without a drawing
  // layer.
  UlvOpenGLDraw* GetOpenGLDraw() const { return m_pDraw; }
  // The head of the view's ring of trees; the drawer moves it to the tree of
  // the model it draws.
  UlvOpenGLDrawAssemblyTree* GetOpenGLDrawAssemblyTree() const { return m_pTree; }
  void SetOpenGLDrawAssemblyTree(UlvOpenGLDrawAssemblyTree* tree) { m_pTree = tree; }
  UlvSelectionManager* GetSelectionManager() const { return m_pSelection; }
  const std::vector<UlvViewAction*>& GetViewActions() const { return m_vViewAction; }
  const std::vector<UlvDrawObject*>& GetDrawObjects() const { return m_vDrawObject; }
  // Recent frame times in milliseconds, oldest first.
  const std::vector<double>& GetDrawTimeInfo() const { return m_vDrawTime; }
  const EBox& GetSceneBox() const { return m_SceneBox; }
  void SetSceneBox(const EBox& box) { m_SceneBox = box; }
  UlvViewInterface* GetSnapShotSource() const { return m_pSnapShotSource; }
  bool IsDetached() const { return m_bDetached; }

 private:
  friend class UlvDataSpace;
  friend void UlvAddDrawTimeInfo(UlvViewInterface* view, uint32_t milliseconds);
  friend void UlvResetDrawTimeInfo(UlvViewInterface* view);
  friend class UlvSymbol;

  // A symbol being destroyed leaves the set of the live view listing it.
  static void ForgetSymbol(UlvSymbol* symbol);

  // Links the view's status (the data space's).
  void SetViewStatus(UlvViewStatus* status) { m_pViewStatus = status; }
  // The data space's steps on the parts it does not see: the tree of a
  // model joining or leaving the view, and the selections and kept
  // highlights of a model leaving it.
  void AddTreeOfModel(UlvModelStatus* model);
  void RemoveTreeOfModel(const UlvModelStatus* model);
  void ClearSelectionsOfLeavingModel();

  UlvOpenGLDraw* m_pDraw = nullptr;
  UlvOpenGLDrawAssemblyTree* m_pTree = nullptr;
  UlvSelectionManager* m_pSelection = nullptr;
  UlvViewStatus* m_pViewStatus = nullptr;
  std::vector<double> m_vDrawTime;
  EBox m_SceneBox;                            // empty in the base
  std::vector<UlvViewAction*> m_vViewAction;  // clones, owned
  std::vector<UlvDrawObject*> m_vDrawObject;  // clones, owned
  std::set<UlvSymbol*> m_setSymbol;           // not owned
  bool m_bCurTreeDisp = false;
  bool m_bCurTreeDispInitialized = false;
  std::vector<uint8_t> m_vState;  // StoreState bytes of a snapshot copy
  UlvViewInterface* m_pSnapShotSource = nullptr;
  bool m_bDetached;
};

}  // namespace ulv
