// One open model as the data space sees it: its file, the key owner of its
// out-of-core manager, the views showing it, its copies of the host's
// callback tables and its save names.
//
// Ownership: the data space owns every live model status, a snapshot owns
// its copies. The key owner belongs to the live record and is released by
// UlvDataSpace::CloseModel, never by a destructor; snapshot copies point to
// the same owner. A snapshot copy (made by SnapShot, its source set to the
// live record) owns the snapshots of the model's position tables and
// out-of-core manager and deletes them when destroyed. A copy made by copy
// construction or assignment shares every pointer of its source and owns
// none of them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>

#include "document/owned_pointer.h"
#include "outofcore/host_callbacks.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvDataSpace;
class UlvOutOfCoreManager;
class UlvOutOfCoreManagerKeyOwner;
class UlvPositionTableManager;
class UlvViewStatus;

class ULV_API UlvModelStatus {
 public:
  UlvModelStatus() = default;
  // A live record as OpenModel makes it: the path, the key owner (which
  // the record holds from now on), the views, the delete-on-close option and
  // copies of the data space's callback tables.
  UlvModelStatus(const CString& fileName, UlvOutOfCoreManagerKeyOwner* key, const std::set<UlvViewStatus*>& views,
                 bool deleteOnClose, const UlvGetAllPositionFuncTable& getAllPosition,
                 const UlvReplaceAllPositionFuncTable& replaceAllPosition,
                 const UlvGetOutOfCoreDataFuncTable& getOutOfCoreData);
  UlvModelStatus(const UlvModelStatus&) = default;
  UlvModelStatus& operator=(const UlvModelStatus&) = default;
  ~UlvModelStatus() = default;

  const CString& GetFileName() const { return m_csFileName; }
  UlvOutOfCoreManagerKeyOwner* GetKey() const { return m_pKey; }
  bool IsDecompressDone() const { return m_bDecompressDone; }
  // The views showing the model, ordered by address.
  std::set<UlvViewStatus*>& GetView() { return m_setView; }
  const std::set<UlvViewStatus*>& GetView() const { return m_setView; }

  // The model's callbacks; null when unregistered or out of range.
  UlvGetAllPositionFunc GetAllPositionFunc(uint32_t row, uint32_t key) const;
  UlvReplaceAllPositionFunc GetReplaceAllPositionFunc(uint32_t row, uint32_t key) const;
  UlvGetOutOfCoreDataFunc GetGetOutOfCoreDataFunc(uint32_t key) const;

  // Marks an attribute key as used by the model's data.
  void AdditionalDataUsed(uint8_t key) { m_abAdditionalDataUsed[key] = 1; }
  // False when some used attribute key has no position-collect function for
  // display elements (row 0): the model's positions could not all be found
  // again, so it must not be modified and saved.
  bool IsEnableModifyAndSave() const;

  // Asks every view showing the model to repaint.
  void InvalidateView();
  // One time-sliced step of preparing the cache of a read-only model's base
  // file; false (and decompress done) when nothing is left or there is
  // nothing to prepare.
  bool Decompress(uint32_t budgetMs);
  // One time slice of saving the model into a new container file at path;
  // deadline is a UlvGetTime value, 0 for none. A snapshot copy saves the
  // model as it stood at the snapshot, through its manager snapshot's
  // container; a live record saves in one go (deadline 0) after a flush.
  // Only read-only models (file type 1) can be saved. 0 (done, or to be
  // continued by the next call); 10 a live record given a deadline; 20 the
  // flush failed; 30 the container save failed.
  int32_t Save(const CString& path, uint32_t deadline);

 private:
  friend class UlvDataSpace;

  // Writes the position tables back (a manager that has read no table has
  // nothing to write) and then the manager's modified blocks: 0; 10 the
  // record has no key or the tables could not be written.
  int32_t Flush();
  // The save to path has finished.
  bool IsSaveDone(const CString& path) const;
  // Forgets the save to path, deleting an unfinished target.
  void CleanUpSaveFileName(const CString& path);
  // The manager a save goes through: the manager snapshot of a copy, the
  // key's manager of a live record.
  UlvOutOfCoreManager* GetSaveManager() const;
  // A snapshot copy of the flushed model (see the ownership note above);
  // the caller owns it.
  UlvModelStatus* SnapShot();
  // Restores the model from a snapshot copy (the decompress-done and
  // delete-on-close flags and the used flags first): 0; 40 no key owner; 10
  // no manager or no position tables; 20 the copy has no table snapshot; 50
  // the manager cannot be restored (a writable model keeps no file history:
  // then the tables are left as they are) or its restore failed; 30 the
  // tables' restore failed. REQUIRES: copy is not null.
  int32_t Undo(const UlvModelStatus* copy);

  CString m_csFileName;
  UlvOutOfCoreManagerKeyOwner* m_pKey = nullptr;
  bool m_bDecompressDone = false;
  bool m_bDeleteOnClose = false;
  std::set<UlvViewStatus*> m_setView;
  int64_t m_i64Reserved = -1;
  UlvGetAllPositionFuncTable m_aGetAllPositionFunc{};
  UlvReplaceAllPositionFuncTable m_aReplaceAllPositionFunc{};
  UlvGetOutOfCoreDataFuncTable m_aGetOutOfCoreDataFunc{};
  std::array<uint8_t, s_iCallbackKeyNum> m_abAdditionalDataUsed{};
  UlvModelStatus* m_pSource = nullptr;  // null for a live record
  UlvOwnedPointer<UlvPositionTableManager> m_pPositionTableSnapShot;
  UlvOwnedPointer<UlvOutOfCoreManager> m_pManagerSnapShot;
  // Save paths (compared case-sensitively) and their done flags.
  std::map<CString, uint32_t> m_mapSaveFileName;
};

}  // namespace ulv
