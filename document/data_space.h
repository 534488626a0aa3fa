// The process-wide document: which models and views are open and which
// models each view shows, the runtime modes and default display settings,
// the host's callback tables, and the snapshot history's index and undoing
// flag. Every subsystem reaches it through UlvDataSpace::GetInstance.
//
// Ownership: the data space owns its open model statuses and view statuses
// (never the live views), the prototypes of the host's hook objects and its
// snapshots, which are data spaces of their own marked as snapshot copies;
// it lists the host's listeners without owning them. A model status and a
// view status are linked both ways (the model's view set and the view's
// model set); whatever opens or closes one keeps the two sides equal.
//
// Result codes: every operation that opens or closes something first drops
// the snapshot history, then runs its checks in order; the first failing
// check returns its code and nothing has changed (OpenModel keeps the open
// time and the emptied draw-time windows when its manager cannot be made).
//
// The data space is also the window of the lower layers onto the document:
// it installs the storage and out-of-core contexts, which forward to its own
// members, and removes them when it goes.
//
// Single-threaded: used from the host's GUI thread only.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "document/data_space_status.h"
#include "document/draw_status.h"
#include "document/open_model_option.h"
#include "document/simple_selection_manager.h"
#include "outofcore/host_callbacks.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvDataSpaceEventListener;
class UlvDrawObject;
class UlvModelStatus;
class UlvViewAction;
class UlvViewInterface;
class UlvViewStatus;

class ULV_API UlvDataSpace {
 public:
  virtual ~UlvDataSpace();
  UlvDataSpace(const UlvDataSpace&) = delete;
  UlvDataSpace& operator=(const UlvDataSpace&) = delete;

  // The data space, created on the first call and destroyed at process exit.
  static UlvDataSpace* GetInstance();
  // Its status record and its default display settings.
  static UlvDataSpaceStatus& GetStatus();
  static UlvDrawStatus& GetDrawStatus();
  // The simple selections of every view.
  static UlvSimpleSelectionManager& GetSimpleSelectionManager();

  // The open models and views, ordered by address.
  const std::set<UlvModelStatus*>& GetAllModelStatus() const { return m_setModel; }
  const std::set<UlvViewStatus*>& GetAllViewStatus() const { return m_setView; }

  // The prototypes of the host's hook objects, which every view constructed
  // later clones. The setters take ownership of each distinct non-null
  // pointer given, once, in order, and delete the old prototypes the new
  // vector lacks; views keep the clones they made.
  const std::vector<UlvViewAction*>& GetViewAction() const { return m_vViewAction; }
  const std::vector<UlvDrawObject*>& GetDrawObject() const { return m_vDrawObject; }
  void SetViewAction(const std::vector<UlvViewAction*>& prototypes);
  void SetDrawObject(const std::vector<UlvDrawObject*>& prototypes);

  // Appends a listener (not owned); removes its first occurrence, if any.
  static void AddEventListener(UlvDataSpaceEventListener* listener);
  static void RemoveEventListener(UlvDataSpaceEventListener* listener);

  // Opens the model at path into the views (read-only unless the option is
  // writable; from the option's image when it has one) and stores it
  // through out when given: 0; 2 the snapshots could not be dropped; 5 a
  // null view status, 10 one not open; 30 the model's manager could not be
  // made.
  int32_t OpenModel(const CString& path, const std::set<UlvViewStatus*>& views, const UlvOpenModelOption& option,
                    UlvModelStatus** out);
  // 0; 5 snapshots; 10 null; 20 not open; 30 a view of the model not open,
  // 40 one not showing it.
  int32_t CloseModel(const UlvModelStatus* model);
  // Opens view showing the models: 0; 5 snapshots; 10 null; 20 the view
  // already has a status; 25 a null model, 30 one not open.
  int32_t OpenView(UlvViewInterface* view, const std::set<UlvModelStatus*>& models);
  // 0; 5 snapshots; 10 null; 20 not open; 30 a model of the view not open,
  // 40 one not showing it.
  int32_t CloseView(const UlvViewStatus* view);
  // Takes model out of view: 0; 5 snapshots; 10 a null argument; 20 either
  // not open; 30 the view does not show the model; 40 the model is in no
  // view; 50 the model does not list the view.
  int32_t RemoveModelFromView(UlvViewStatus* view, UlvModelStatus* model);
  // Close every open view (model) in address order: 0, or 10 when any close
  // failed (the others are still closed).
  int32_t CloseAllView();
  int32_t CloseAllModel();

  // Deletes the whole snapshot history (the undoing flag set while the redo
  // tail goes) and leaves no current snapshot: 0.
  int32_t DropOutAllSnapShot();

  // The host's callback tables, copied into each model as it opens. Rows
  // 0..7 and keys 0..255; an entry out of range is ignored.
  void SetGetOutOfCoreDataFunc(uint8_t key, UlvGetOutOfCoreDataFunc func);
  void SetAllPositionFunc(uint32_t row, uint8_t key, UlvGetAllPositionFunc func);
  void SetReplaceAllPositionFunc(uint32_t row, uint8_t key, UlvReplaceAllPositionFunc func);

  // True while snapshots are being restored or released; storage numbers
  // its cache snapshots by it.
  bool IsUndoing() const { return m_bUndoing; }
  // The index of the current snapshot, -1 when there is none.
  int32_t GetCurBaseSnapShot() const { return m_iCurSnapShot; }

  // Adds a record to the open models or views (the data space owns it from
  // now on) and removes one (the caller owns it again), with no other step
  // of opening or closing: for tests of the records that need one open
  // without a file or a view. The caller keeps the model and view links
  // equal.
  ULV_LOCAL void AddOpenModelStatus(UlvModelStatus* model);
  ULV_LOCAL bool RemoveOpenModelStatus(UlvModelStatus* model);
  ULV_LOCAL void AddOpenViewStatus(UlvViewStatus* view);
  ULV_LOCAL bool RemoveOpenViewStatus(UlvViewStatus* view);

 private:
  // Empty tables, default records; GetInstance makes the live one, a
  // snapshot makes its copies.
  UlvDataSpace() = default;

  // Asks every open view to repaint.
  void InvalidateView();
  // Deletes one snapshot of the history.
  void DeleteSnapShot(UlvDataSpace* snapShot);
  // Destroys a view status that has left the open views; its view forgets it.
  static void DestroyViewStatus(UlvViewStatus* view);
  // Tells event to the listeners listed now, skipping any removed meanwhile.
  template <class Event>
  void NotifyListeners(const Event& event);

  UlvDataSpaceStatus m_status;
  UlvDrawStatus m_drawStatus;
  std::set<UlvModelStatus*> m_setModel;  // owned
  std::set<UlvViewStatus*> m_setView;    // owned
  std::vector<UlvDataSpaceEventListener*> m_vListener;  // not owned, in the order added
  UlvSimpleSelectionManager m_SimpleSelection;
  UlvGetAllPositionFuncTable m_aGetAllPositionFunc{};
  UlvReplaceAllPositionFuncTable m_aReplaceAllPositionFunc{};
  UlvGetOutOfCoreDataFuncTable m_aGetOutOfCoreDataFunc{};
  std::vector<UlvViewAction*> m_vViewAction;  // prototypes, owned
  std::vector<UlvDrawObject*> m_vDrawObject;  // prototypes, owned
  std::vector<UlvDataSpace*> m_vSnapShot;     // owned; empty slots are null
  int32_t m_iCurSnapShot = -1;
  bool m_bSnapShot = false;  // this is a snapshot copy
  bool m_bUndoing = false;
  CString m_csSnapShotImage;  // the image file the host associates with this snapshot
  int32_t m_iSaveJobCursor = 0;
  bool m_bLive = false;  // the one of GetInstance, which storage reads
};

}  // namespace ulv
