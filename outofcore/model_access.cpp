#include "outofcore/model_access.h"

#include <cstring>

#include "outofcore/assembly_tree.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/out_of_core_memory_storage.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/permanent_id_table.h"
#include "platform/file_time.h"

namespace ulv {
namespace {

// The block at position as class T: null for position 0, a missing block and
// a block of another class.
template <class T>
T* BlockOf(const UlvOutOfCoreManagerKeyOwner* owner, uint64_t position) {
  if (owner == nullptr || position == 0) return nullptr;
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), position));
}

// Link i of the model block, 0 when there is none (or no model block).
uint64_t ModelLink(const UlvOutOfCoreManagerKeyOwner* owner, int i) {
  UlvModel* model = UlvGetTestModel(owner);
  const UlvMemoryBlockModel* record = model != nullptr ? model->GetModel() : nullptr;
  return record != nullptr ? record->m_node.link[i] : 0;
}

// The note's fields 16 and 17, both 0 without a note.
struct NotePositions {
  uint64_t rootAssemblyTree = 0;
  uint64_t permanentIdTable = 0;
};

NotePositions ReadNotePositions(const UlvOutOfCoreManagerKeyOwner* owner) {
  NotePositions positions;
  UlvModelNote* note = UlvGetTestModelNote(owner);
  if (const UlvMemoryBlockModelNote* record = note != nullptr ? note->GetModelNote() : nullptr) {
    positions.rootAssemblyTree = record->m_iRootAssemblyTreePosition;
    positions.permanentIdTable = record->m_iPermanentIdTablePosition;
  }
  return positions;
}

// The level of detail for n level values at the context's level ratio.
int32_t RootLevel(uint64_t n) {
  if (n == 0) return 0;
  const double x = UlvGetOutOfCoreContext().GetResolutionLevelRatio() * static_cast<double>(n - 1);
  // Negative and NaN ratios start at the first level; below n the
  // truncation lies within the levels and within the range of the integer.
  uint64_t level = 0;
  if (x >= static_cast<double>(n)) {
    level = n - 1;
  } else if (x > 0.0) {
    level = static_cast<uint64_t>(x);
  }
  // A block's level values take four bytes each of an image below 4 GiB.
  return static_cast<int32_t>(level);
}

// The container header's time stamp as a calendar time; false without a
// container or when the calendar cannot hold it.
bool HeaderTime(const UlvOutOfCoreManagerKeyOwner* owner, bool local, plat::CalendarTime* time) {
  if (owner == nullptr) return false;
  const uint32_t key = owner->GetKey();
  UlvOutOfCoreManager* manager = UlvOutOfCoreManager::GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr || !UlvOutOfCoreMemoryStorage::HasContainer(manager->GetStorage())) return false;
  uint32_t words[2] = {0, 0};
  UlvOutOfCoreManager::GetUlvTime(key, words);
  const uint64_t fileTime = uint64_t{words[0]} | uint64_t{words[1]} << 32;
  return local ? plat::FileTimeToLocalCalendarTime(fileTime, time) : plat::FileTimeToCalendarTime(fileTime, time);
}

CString FormatHeaderTime(const UlvOutOfCoreManagerKeyOwner* owner, bool local) {
  CString text;
  plat::CalendarTime t;
  if (!HeaderTime(owner, local, &t)) return text;
  text.Format("%04ld/%02ld/%02ld-%02ld:%02ld:%02ld", static_cast<long>(t.year), static_cast<long>(t.month),
              static_cast<long>(t.day), static_cast<long>(t.hour), static_cast<long>(t.minute),
              static_cast<long>(t.second));
  return text;
}

}  // namespace

UlvModel* UlvGetTestModel(const UlvOutOfCoreManagerKeyOwner* owner) {
  return BlockOf<UlvModel>(owner, UlvModel::s_iModelBlockPosition);
}

UlvModelNote* UlvGetTestModelNote(const UlvOutOfCoreManagerKeyOwner* owner) {
  return BlockOf<UlvModelNote>(owner, ModelLink(owner, 2));
}

UlvAssemblyTree* UlvGetTestRootAssemblyTree(const UlvOutOfCoreManagerKeyOwner* owner) {
  return BlockOf<UlvAssemblyTree>(owner, ReadNotePositions(owner).rootAssemblyTree);
}

UlvPermanentIdTable* UlvGetTestPermanentIdTable(const UlvOutOfCoreManagerKeyOwner* owner) {
  return BlockOf<UlvPermanentIdTable>(owner, ReadNotePositions(owner).permanentIdTable);
}

UlvInstance* UlvGetTestRootInstance(const UlvOutOfCoreManagerKeyOwner* owner, float /*pixelSize*/,
                                    int32_t* level) {
  if (level != nullptr) *level = 0;
  UlvInstance* root = BlockOf<UlvInstance>(owner, ModelLink(owner, 1));
  if (root == nullptr) return nullptr;
  const UlvMemoryBlockInstance* record = root->GetInstance();
  if (level != nullptr && record != nullptr) *level = RootLevel(record->m_vLevelValues.size());
  return root;
}

CString UlvGetUlvFileLastWriteTime(const UlvOutOfCoreManagerKeyOwner* owner) {
  return FormatHeaderTime(owner, false);
}

CString UlvGetUlvFileLastWriteTimeLocal(const UlvOutOfCoreManagerKeyOwner* owner) {
  return FormatHeaderTime(owner, true);
}

uint64_t UlvGetRawRootPositionTablePosition(uint32_t key) {
  return UlvOutOfCoreManager::GetRawRootPositionTablePosition(key);
}

void UlvGetDecompressMainFileProgress(const UlvOutOfCoreManagerKeyOwner* owner, double* cells) {
  if (owner == nullptr || cells == nullptr) return;
  // The manager fills all 100 cells or none; a copy keeps them as they are
  // when it fills none.
  double progress[100];
  std::memcpy(progress, cells, sizeof progress);
  UlvOutOfCoreManager::GetDecompressMainFileProgress(owner->GetKey(), progress);
  std::memcpy(cells, progress, sizeof progress);
}

}  // namespace ulv
