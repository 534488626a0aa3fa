// The process-wide document: which models and views are open and which
// models each view shows, the runtime modes and default display settings,
// the host's callback tables, and the snapshot history's index and undoing
// flag. Every subsystem reaches it through UlvDataSpace::GetInstance.
//
// Ownership: the data space owns its open model statuses and view statuses
// (never the live views), and its snapshots, which are data spaces of their
// own marked as snapshot copies. A model status and a view status are linked
// both ways (the model's view set and the view's model set); whatever opens
// or closes one keeps the two sides equal.
//
// Single-threaded: used from the host's GUI thread only.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "document/data_space_status.h"
#include "document/draw_status.h"
#include "outofcore/host_callbacks.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvDataSpaceEventListener;
class UlvDrawObject;
class UlvModelStatus;
class UlvViewAction;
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

  // The open models and views, ordered by address.
  const std::set<UlvModelStatus*>& GetAllModelStatus() const { return m_setModel; }
  const std::set<UlvViewStatus*>& GetAllViewStatus() const { return m_setView; }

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

  // Adds an open model or view (the data space owns it from now on) and
  // removes one (the caller owns it again). The last steps of opening and
  // closing; the caller keeps the model and view links equal.
  ULV_LOCAL void AddOpenModelStatus(UlvModelStatus* model);
  ULV_LOCAL bool RemoveOpenModelStatus(UlvModelStatus* model);
  ULV_LOCAL void AddOpenViewStatus(UlvViewStatus* view);
  ULV_LOCAL bool RemoveOpenViewStatus(UlvViewStatus* view);

 private:
  // Empty tables, default records; GetInstance makes the live one, a
  // snapshot makes its copies.
  UlvDataSpace() = default;

  UlvDataSpaceStatus m_status;
  UlvDrawStatus m_drawStatus;
  std::set<UlvModelStatus*> m_setModel;  // owned
  std::set<UlvViewStatus*> m_setView;    // owned
  std::vector<UlvDataSpaceEventListener*> m_vListener;  // not owned, in the order added
  UlvGetAllPositionFuncTable m_aGetAllPositionFunc{};
  UlvReplaceAllPositionFuncTable m_aReplaceAllPositionFunc{};
  UlvGetOutOfCoreDataFuncTable m_aGetOutOfCoreDataFunc{};
  std::vector<UlvViewAction*> m_vViewAction;  // prototypes, owned
  std::vector<UlvDrawObject*> m_vDrawObject;  // prototypes, owned
  std::vector<UlvDataSpace*> m_vSnapShot;     // owned; empty slots are null
  int32_t m_iCurSnapShot = -1;
  [[maybe_unused]] bool m_bSnapShot = false;  // this is a snapshot copy; read once snapshots are built
  bool m_bUndoing = false;
  CString m_csSnapShotImage;  // the image file the host associates with this snapshot
  [[maybe_unused]] int32_t m_iSaveJobCursor = 0;  // read once snapshot saving is built
  bool m_bLive = false;  // the one of GetInstance, which storage reads
};

}  // namespace ulv
