// The process-wide document: which models and views are open and which
// models each view shows, the runtime modes and default display settings,
// the host's callback tables, and the snapshot history's index and undoing
// flag. Every subsystem reaches it through UlvDataSpace::GetInstance.
//
// Ownership: the data space owns its open model statuses and view statuses
// (never the live views), the prototypes of the host's hook objects, its
// snapshots, which are data spaces of their own marked as snapshot copies,
// and the save jobs pending on them; it lists the host's listeners without
// owning them. A model status and a view status are linked both ways (the
// model's view set and the view's model set); whatever opens or closes one
// keeps the two sides equal.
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

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "document/data_space_status.h"
#include "document/draw_status.h"
#include "document/open_model_option.h"
#include "document/save_job.h"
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
  // made. A listener told of the opening may close the model: the listeners
  // after it are then not told of it, and out receives null.
  int32_t OpenModel(const CString& path, const std::set<UlvViewStatus*>& views, const UlvOpenModelOption& option,
                    UlvModelStatus** out);
  // 0; 5 snapshots; 10 null; 20 not open, or being closed already (a
  // listener told of its closing asks again); 30 a view of the model not
  // open, 40 one not showing it.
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

  // ---- Snapshot history: undo and redo.
  //
  // A snapshot is a data space of its own (its snapshot flag set) holding
  // copies of the status record, the default settings, every open model's
  // status (with snapshots of its position tables and manager) and every
  // open view's status (with a snapshot of the view). The history is a list
  // of slots and the index of the current one; slots before the current one
  // may be empty after DropOutSnapShot. The undoing flag is set while
  // snapshots are restored or the redo tail is cut, so that storage releases
  // snapshot files from the back. Deleting a snapshot first finishes the
  // save jobs pending on it (see below).

  // Appends a snapshot of the document after the current one, cutting off
  // any redo tail first, and makes it current: 0.
  int32_t SnapShot();
  // Restores the count-th snapshot back from the current one (the current
  // one itself for a count of 1, discarding changes made since) and makes it
  // current; simple selections are emptied and every view is asked to
  // repaint. 0 (also for no snapshot or a count of 0); 10 the index is past
  // the list; 20 the current slot is empty; 30 the restore failed (records
  // restored before the failure stay, the index names the target).
  int32_t Undo(uint64_t count);
  // Restores the snapshot count slots after the current one (at most the
  // last) after restoring the current one again: 0 (also when there is
  // nothing to redo); 10 the current one could not be restored; 20 the
  // target could not.
  int32_t Redo(uint64_t count);
  // Deletes up to count snapshots from the front, never the current one or
  // any after it, and empties their slots (the other slots keep their
  // indices): 0.
  int32_t DropOutSnapShot(uint64_t count);
  // Deletes the whole history (the undoing flag set while the redo tail goes)
  // and leaves no current snapshot: 0.
  int32_t DropOutAllSnapShot();
  // Consecutive non-empty slots from the current one back (it included); 0
  // without a current snapshot.
  uint64_t GetUndoSnapShotNum() const;
  // Slots after the current one.
  uint64_t GetRedoSnapShotNum() const;
  // The image names of the non-empty slots in order, and in index the
  // current snapshot's place among them: 0; 10 no current snapshot or no
  // slot; 20 the index is past the list; 30 a snapshot has no image name; 40
  // an image file is missing (names then holds those before it).
  int32_t GetSnapShotImageInfo(std::vector<CString>& names, uint64_t& index) const;
  // Names the image file of the last snapshot: 0; 10 no slot; 20 the current
  // snapshot is not the last; 30 the name is empty or the file is missing.
  int32_t SetSnapShotImageForLastSnapShot(const CString& name);

  // ---- Saving snapshots and the optimiser launch.
  //
  // A save job copies models as they stand in the snapshot current when it
  // was begun into new container files, one time slice per DoSaveSnapShot
  // call; once all its models are saved it starts the optimiser on each
  // saved file (when one is found) and tells the listeners which processes
  // it started. Saving reads the snapshot copies only, so the live models
  // may change meanwhile. Jobs are kept by the snapshot they save, in the
  // order begun; the cursor makes successive calls serve them in turn.

  // Registers a job saving each model to its path: 0 (also, registering
  // nothing, for an empty map); 10 no current snapshot; for the models in
  // address order: 20 the model is not open; 30 the path is that of a
  // pending save; 40 the path exists; 50 the path followed by ".tmp" exists;
  // 70 the path is empty; 60 with temporary names, path + ".tmp" could not
  // be created. With temporary names the save goes to path + ".tmp", created
  // empty (exclusively) here, and the optimiser writes path. On a failure
  // nothing is registered and the ".tmp" files made by this call are
  // removed again. optimizeWithModule names the host executable and its
  // configuration file to the optimiser; noNotify keeps the listeners from
  // being told of the launches.
  int32_t BeginSaveCurSnapShot(const std::map<UlvModelStatus*, CString>& names, bool optimizeWithModule,
                               bool useTmpFileName, bool noNotify);
  // Serves the next job: saves one time slice (0: no limit) of its first
  // model not yet saved, or, when all are, launches the optimisers, removes
  // the job and notifies. -1 no job; 0; 20 the model's save failed (the job
  // stays, the next call serving it retries); 30 the job is done but, with
  // temporary names, a model's optimiser was not found or could not be
  // launched, so its save stays under the ".tmp" name.
  int32_t DoSaveSnapShot(uint32_t budgetMs);
  // Removes every job; unfinished saves are deleted (with temporary names,
  // so is the empty ".tmp" file of a save never started), finished ones keep
  // their files, and no optimiser is started: 0.
  int32_t AbortSaveSnapShot();
  // A job is pending.
  bool IsNowSavingSnapShot() const { return !m_mapSaveJob.empty(); }
  // ".tmp", the extension of temporary save names.
  static const CString& GetTmpFileNameExt();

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
  // Deletes one snapshot that has left the history, first finishing the
  // pending save jobs when one of them saves it.
  void DeleteSnapShot(UlvDataSpace* snapShot);
  // Removes the slots after the current one from the back, the undoing flag
  // set.
  void DropOutRedoTail();
  // The current snapshot; null when there is none.
  UlvDataSpace* GetCurSnapShot() const;
  // Copies snapShot's records back into the live ones: 0; 10 null; 20 a
  // model copy's source is not open, 30 its restore failed; 40 a view copy's
  // source is not open, 50 its restore failed.
  int32_t UndoRedoImpl(UlvDataSpace* snapShot);
  // Undo and redo without the selections, the flag and the repaint.
  int32_t UndoImpl(uint64_t count);
  int32_t RedoImpl(uint64_t count);

  using SaveJobList = std::multimap<const UlvDataSpace*, SaveJob>;
  // The job the next DoSaveSnapShot serves (advancing the cursor); end when
  // there is none.
  SaveJobList::iterator TakeSaveJob();
  // DoSaveSnapShot's work on one job with a deadline (0: none).
  int32_t ServeSaveJob(SaveJobList::iterator job, uint32_t deadline);
  // Starts the optimiser on a saved file when one is found: false when none
  // was found or the launch failed. A started launch joins launches unless
  // the job asked not to notify.
  bool LaunchOptimizer(const SaveJob& job, const UlvModelStatus& copy, const CString& path,
                       std::vector<std::pair<void*, CString>>& launches);
  // Removes a job as AbortSaveSnapShot does.
  void AbortSaveJob(SaveJobList::iterator job);
  // Runs every pending job to its end; a job whose save fails is aborted.
  void FlushSaveSnapShot();
  // Destroys a view status that has left the open views; its view forgets it.
  static void DestroyViewStatus(UlvViewStatus* view);
  // Tells event to the listeners listed now, skipping any removed meanwhile.
  template <class Event>
  void NotifyListeners(const Event& event) {
    const std::vector<UlvDataSpaceEventListener*> listeners = m_vListener;
    for (UlvDataSpaceEventListener* listener : listeners) {
      if (listener != nullptr && std::find(m_vListener.begin(), m_vListener.end(), listener) != m_vListener.end()) {
        event(listener);
      }
    }
  }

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
  SaveJobList m_mapSaveJob;   // pending, by the snapshot they save
  int32_t m_iSaveJobCursor = 0;
  bool m_bLive = false;  // the one of GetInstance, which storage reads
  // The models whose OpenModel or CloseModel is telling the listeners; an
  // opening one leaves its set when a listener closes it.
  std::set<const UlvModelStatus*> m_setOpeningModel;
  std::set<const UlvModelStatus*> m_setClosingModel;
};

}  // namespace ulv
