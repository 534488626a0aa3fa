/*
 * Keeps a process-wide table of managers by key, each serving the data blocks of at most one
 * container and bounding how many are active by its limit. A key owner asks for a key, GetInstance
 * finds or makes the manager, and the last DecCount tears it down. A block request resolves its
 * position through the position tables, looks in the block map and, on a miss, reads the record's
 * head and builds the object; the full image waits for activation. The recency list runs from
 * least recent at the head to most recent at the tail. With limits above 1, inactivation can
 * destroy a manager-owned block, so callers must not keep its pointer across activations of other
 * blocks.
 */
#include "outofcore/out_of_core_manager.h"

#include <cstdlib>

#include "foundation/byte_io.h"
#include "foundation/corruption.h"
#include "foundation/timer.h"
#include "outofcore/block_factory.h"
#include "outofcore/block_type.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/position_table_manager.h"
#include "platform/path.h"
#include "platform/process.h"

namespace ulv {

// The tables are allocated once and bound to references, so no destructor runs for them at exit: a
// key owner that is itself a static object can still find its manager and free its key while the
// process ends.
std::vector<UlvOutOfCoreManager*>& UlvOutOfCoreManager::s_vpzInstance = *new std::vector<UlvOutOfCoreManager*>();
// Runs parallel to s_vpzInstance, indexed by key. It holds the limit a manager is made with; -1
// marks a key that is free.
std::vector<int32_t>& UlvOutOfCoreManager::s_viMaxActiveOutOfCoreElement = *new std::vector<int32_t>();
// Keys given back by a teardown or by the last owner of a failed key. GetEmptyManagerKey reuses
// the smallest before it lengthens the table.
std::set<uint32_t>& UlvOutOfCoreManager::s_siEmptyKey = *new std::set<uint32_t>();
// Number of live owners for each key whose manager could not be made. An entry here blocks
// GetInstance from trying again under that key.
std::map<uint32_t, uint64_t>& UlvOutOfCoreManager::s_mapFailedKeyOwners = *new std::map<uint32_t, uint64_t>();
CString& UlvOutOfCoreManager::s_strOutOfCoreFileBase = *new CString();
bool UlvOutOfCoreManager::s_bFailed = false;

namespace {

// Work containers tried per manager: base name + "_0" to "_9".
constexpr int kWorkFileAttempts = 10;
// Offset of the box in the two head forms.
constexpr uint64_t kHeadBoxOffset = 40;
constexpr uint64_t kHeadBoxOffsetVer19 = 36;

// Format version byte of containers of the previous format.
constexpr uint8_t kVer19FormatByte = 19;

// The byte comes from the container's header, so the answer is meaningful once an existing
// container has been opened. A null container counts as the current format.
bool UlvIsVer19Container(const UlvFastFileContainerBase* container) {
  return container != nullptr && container->GetHeaderInfo().m_abVersion[0] == kVer19FormatByte;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key owner

UlvOutOfCoreManagerKeyOwner::UlvOutOfCoreManagerKeyOwner(uint32_t key, const CString& fileName,
                                                         UlvOutOfCoreFileType type, void* image, uint64_t imageSize)
    : m_iKey(key) {
  // When the key already has a manager, that one is returned and the file name, type and image are
  // ignored; each owner then adds one reference to it.
  if (UlvOutOfCoreManager* manager = UlvOutOfCoreManager::GetInstance(key, fileName, type, image, imageSize)) {
    manager->IncCount();
  } else {
    UlvOutOfCoreManager::HoldFailedKey(key);
  }
}

// A copy looks the manager up without making one: if the original's key failed, the copy joins the
// failed owners instead of starting a second attempt to open the file.
UlvOutOfCoreManagerKeyOwner::UlvOutOfCoreManagerKeyOwner(const UlvOutOfCoreManagerKeyOwner& other)
    : m_iKey(other.m_iKey) {
  if (UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey)) {
    manager->IncCount();
  } else {
    UlvOutOfCoreManager::HoldFailedKey(m_iKey);
  }
}

UlvOutOfCoreManagerKeyOwner::~UlvOutOfCoreManagerKeyOwner() {
  // The manager is looked up by key again, not remembered, so this works whether the key is live
  // or failed. DecCount may delete the manager, so nothing may use the pointer after it.
  if (UlvOutOfCoreManager* manager = UlvOutOfCoreManager::FindManager(m_iKey)) {
    manager->DecCount();
  } else {
    UlvOutOfCoreManager::ReleaseFailedKey(m_iKey);
  }
}

// This goes through GetInstance, so an in-range key with an empty slot that is not marked failed
// gets a manager here. Key 0, a key past the table and a failed key answer false.
bool UlvOutOfCoreManagerKeyOwner::IsValidKey() const {
  return UlvOutOfCoreManager::GetInstance(m_iKey, CString(), eOutOfCoreFileNew, nullptr, 0) != nullptr;
}

// ---------------------------------------------------------------------------
// Key table

UlvOutOfCoreManager::UlvOutOfCoreManager(int32_t limit) : m_csWorkFolder(s_strOutOfCoreFileBase), m_iLimit(limit) {}

UlvOutOfCoreManager::~UlvOutOfCoreManager() {
  // The storage goes first, for snapshots too. The key is given back afterwards, so a new manager
  // cannot take the number while this one still holds its container.
  UlvOutOfCoreMemoryStorage::DeleteStorage(&m_pStorage);
  // A snapshot carries the key of the live manager it was taken from. Without this return,
  // deleting the snapshot would empty that manager's slot and offer its key for reuse.
  if (m_bSnapShot || m_iKey < 0) return;
  const uint32_t key = static_cast<uint32_t>(m_iKey);
  // A manager that was never entered in the table, such as one whose storage could not be made,
  // fails this test and leaves the key's state to CreateInstance.
  if (key < s_vpzInstance.size() && s_vpzInstance[key] == this) {
    s_vpzInstance[key] = nullptr;
    if (key < s_viMaxActiveOutOfCoreElement.size()) s_viMaxActiveOutOfCoreElement[key] = -1;
    s_siEmptyKey.insert(key);
  }
}

// Key 0 means no manager, so its slot is filled with null before the first real key is given out.
// The work is done once, while all three tables are still empty.
void UlvOutOfCoreManager::ReserveSlotZero() {
  if (!s_vpzInstance.empty() || !s_viMaxActiveOutOfCoreElement.empty() || !s_siEmptyKey.empty()) return;
  s_vpzInstance.push_back(nullptr);
  s_viMaxActiveOutOfCoreElement.push_back(-1);
}

UlvOutOfCoreManagerKeyOwner UlvOutOfCoreManager::GetEmptyManagerKey(const CString& fileName,
                                                                    UlvOutOfCoreFileType type, int32_t limit,
                                                                    void* image, uint64_t imageSize) {
  // The flag describes the latest request: it is cleared here and set again by CreateInstance when
  // no storage can be made.
  s_bFailed = false;
  ReserveSlotZero();
  uint32_t key = 0;
  // The smallest free key is taken first. With free keys 3 and 5 the result is 3; with none free
  // and a table of one slot (the reserved 0) it is 1.
  if (!s_siEmptyKey.empty()) {
    key = *s_siEmptyKey.begin();
    s_siEmptyKey.erase(s_siEmptyKey.begin());
    if (s_vpzInstance.size() <= key) s_vpzInstance.resize(static_cast<size_t>(key) + 1, nullptr);
    // A key listed as free whose slot is nevertheless occupied must not be shared, or two models
    // would use one manager. A fresh slot at the end is used instead.
    if (s_vpzInstance[key] != nullptr) {
      key = static_cast<uint32_t>(s_vpzInstance.size());
      s_vpzInstance.push_back(nullptr);
    }
  } else {
    key = static_cast<uint32_t>(s_vpzInstance.size());
    s_vpzInstance.push_back(nullptr);
  }
  if (s_viMaxActiveOutOfCoreElement.size() <= key) {
    s_viMaxActiveOutOfCoreElement.resize(static_cast<size_t>(key) + 1, -1);
  }
  // The limit must be in place before the owner is constructed, because the owner's constructor
  // leads to CreateInstance, which reads it from this table.
  s_viMaxActiveOutOfCoreElement[key] = limit;
  return UlvOutOfCoreManagerKeyOwner(key, fileName, type, image, imageSize);
}

// Counts an owner for keys already marked failed and ignores others. CreateInstance enters the key
// with 0 owners, and the owner being constructed at that moment raises it to 1.
void UlvOutOfCoreManager::HoldFailedKey(uint32_t key) {
  auto it = s_mapFailedKeyOwners.find(key);
  if (it != s_mapFailedKeyOwners.end()) ++it->second;
}

void UlvOutOfCoreManager::ReleaseFailedKey(uint32_t key) {
  // With two owners the first release brings the count to 1 and returns; the second brings it to 0
  // and goes on to free the key. A key that is not marked failed is ignored.
  auto it = s_mapFailedKeyOwners.find(key);
  if (it == s_mapFailedKeyOwners.end() || --it->second != 0) return;
  // The last owner of a key whose manager could not be made frees it, as a
  // manager's teardown frees a live key.
  s_mapFailedKeyOwners.erase(it);
  if (key < s_viMaxActiveOutOfCoreElement.size()) s_viMaxActiveOutOfCoreElement[key] = -1;
  s_siEmptyKey.insert(key);
}

// Pure lookup: unlike GetInstance it neither makes a manager nor changes the tables, and gives
// null for an unused or out-of-range key.
UlvOutOfCoreManager* UlvOutOfCoreManager::FindManager(uint32_t key) {
  return key < s_vpzInstance.size() ? s_vpzInstance[key] : nullptr;
}

UlvOutOfCoreManager* UlvOutOfCoreManager::GetInstance(uint32_t key, const CString& fileName,
                                                      UlvOutOfCoreFileType type, void* image, uint64_t imageSize) {
  if (key == 0 && s_vpzInstance.empty()) ReserveSlotZero();
  if (key == 0 || key >= s_vpzInstance.size()) return nullptr;
  if (s_vpzInstance[key] != nullptr) return s_vpzInstance[key];
  // A failed key stays unreachable until its owners are gone. Any other key
  // gets a manager with its limit: a free key (limit -1) a disabled one.
  if (s_mapFailedKeyOwners.count(key) != 0) return nullptr;
  // CreateInstance indexes the limit table without a check, so it is lengthened here first; a key
  // it did not cover gets -1.
  if (key >= s_viMaxActiveOutOfCoreElement.size()) s_viMaxActiveOutOfCoreElement.resize(key + size_t{1}, -1);
  return CreateInstance(key, fileName, type, image, imageSize);
}

// Makes the manager for an empty slot and enters it in the table. A limit of 0 or less skips the
// storage altogether and still yields a manager; with a positive limit a manager without storage
// is given up. The caller must have checked that the key lies within both tables.
UlvOutOfCoreManager* UlvOutOfCoreManager::CreateInstance(uint32_t key, const CString& fileName,
                                                         UlvOutOfCoreFileType type, void* image, uint64_t imageSize) {
  CString baseName;
  // Time, process id and a random number together make it unlikely that two processes or two
  // managers pick the same work file name.
  baseName.Format("%d_%d_%d", static_cast<int32_t>(UlvGetTime()), static_cast<int32_t>(plat::GetCurrentProcessId()),
                  std::rand());
  UlvOutOfCoreManager* manager = new UlvOutOfCoreManager(s_viMaxActiveOutOfCoreElement[key]);
  if (manager->m_iLimit > 0) {
    if (!fileName.IsEmpty()) {
      UlvOutOfCoreMemoryStorage::CreateStorage(fileName, &manager->m_pStorage, type, key, image, imageSize);
      // The format is read from the header of an opened container. A newly made one has no earlier
      // format to detect, so it skips this test and the flag keeps its initial value.
      if (manager->m_pStorage != nullptr && type != eOutOfCoreFileNew) {
        manager->m_bVer19 = UlvIsVer19Container(manager->m_pStorage->GetContainer());
      }
    } else if (!manager->m_csWorkFolder.IsEmpty() && type == eOutOfCoreFileNew) {
      // Work files are for new models without a file name. Suffixes are tried in turn until one
      // storage is made: if "_0" and "_1" fail and "_2" succeeds, the loop stops after three
      // attempts.
      for (int i = 0; i < kWorkFileAttempts && manager->m_pStorage == nullptr; ++i) {
        CString leaf;
        leaf.Format("Ulv%s_%d", baseName.GetString(), i);
        UlvOutOfCoreMemoryStorage::CreateStorage(plat::JoinPath(manager->m_csWorkFolder, leaf), &manager->m_pStorage,
                                                 type, key, nullptr, 0);
      }
    }
    // The slot is still null, so the destructor leaves the tables alone. The key is marked failed
    // rather than free: it stays reserved until its owners are gone, so no other model can receive
    // it in the meantime.
    if (manager->m_pStorage == nullptr) {
      delete manager;
      s_bFailed = true;
      s_mapFailedKeyOwners.emplace(key, 0);
      return nullptr;
    }
  }
  // GetInstance can reach this point with a key that is still listed as free. It has to leave the
  // free set, or GetEmptyManagerKey would try to hand it out again.
  s_siEmptyKey.erase(key);
  s_vpzInstance[key] = manager;
  manager->m_iKey = static_cast<int32_t>(key);
  return manager;
}

bool UlvOutOfCoreManager::SetOutOfCoreFileBase(const CString& folder) {
  // Each manager copies this folder when it is constructed, so a change affects managers made
  // afterwards and leaves existing ones where they are.
  s_strOutOfCoreFileBase = folder;
  return true;
}

// ---------------------------------------------------------------------------
// References and teardown

void UlvOutOfCoreManager::DecCount() {
  // A manager with no references left is torn down as well, without letting the count go below
  // zero. TearDown deletes the object, so the caller must not touch it after the last reference is
  // dropped.
  if (m_iReferences > 0) {
    --m_iReferences;
    if (m_iReferences != 0) return;
  }
  TearDown();
}

void UlvOutOfCoreManager::TearDown() {
  // Destroying or storing blocks can lead back here through DecCount. The flag turns such a nested
  // call into a no-op, which keeps the blocks and the manager from being deleted twice.
  if (m_bTearingDown) return;
  m_bTearingDown = true;
  // A writable model keeps what changed since the last flush: its modified
  // blocks are stored first (a block that moves on this store has its table
  // entries follow), then its tables are written with every id registered
  // since, while the manager can still reach its blocks.
  if (!m_bSnapShot && m_pStorage != nullptr && GetFileType() != eOutOfCoreFileReadOnly) {
    InactivateAll();
    if (UlvPositionTableManager* tables = GetPositionTables()) tables->Flush();
  }
  // The map is taken out first: inactivating a block then never finds it in
  // the map, so no block is destroyed on the way and each is deleted once.
  std::map<uint64_t, UlvOutOfCoreData*> blocks;
  blocks.swap(m_mapBlock);
  std::vector<UlvOutOfCoreData*> unlisted;
  unlisted.swap(m_vUnlisted);
  for (auto& entry : blocks) {
    // Catches blocks the storing pass left active, because their store failed or because the model
    // is read-only and the pass was skipped. They must leave the active list before they are
    // deleted below.
    if (entry.second->IsActive()) entry.second->Inactivate(false);
  }
  for (UlvOutOfCoreData* block : unlisted) {
    if (block->IsActive()) block->Inactivate(false);
  }
  for (auto& entry : blocks) delete entry.second;
  for (UlvOutOfCoreData* block : unlisted) delete block;
  // Blocks of other owners that are still listed lose their links to us.
  while (m_pHead != nullptr) RemoveFromActive(m_pHead);
  m_setActive.clear();
  m_iActiveCount = 0;
  m_pHead = m_pTail = nullptr;
  delete this;  // frees the key
}

// ---------------------------------------------------------------------------
// Storage access

UlvFastFileContainerBase* UlvOutOfCoreManager::GetContainer() const {
  return m_pStorage != nullptr ? m_pStorage->GetContainer() : nullptr;
}

UlvPositionTableManager* UlvOutOfCoreManager::GetPositionTables() const {
  return m_pStorage != nullptr ? m_pStorage->GetPositionTableManager() : nullptr;
}

UlvOutOfCoreFileType UlvOutOfCoreManager::GetFileType() const {
  // Without storage the answer is the type for new files, so code that depends on the real file
  // type has to test m_pStorage too, as TearDown and SnapShot do.
  return m_pStorage != nullptr ? m_pStorage->GetFileType() : eOutOfCoreFileNew;
}

bool UlvOutOfCoreManager::HasUsedRecord(uint64_t rawPosition) const {
  UlvFastFileContainerBase* container = GetContainer();
  // The container checks the position against its record chain.
  return container != nullptr && rawPosition != 0 && !container->GetStoregeUnit(rawPosition).IsEmpty();
}

bool UlvOutOfCoreManager::CheckDataForDebug() const {
  const UlvFastFileContainerBase* container = GetContainer();
  return container != nullptr && container->IsValidStructure();
}

// Adds an image as a new record and moves the block's map entry from oldRaw to the new position.
// It does not change the block's own raw position: the caller has to set that to *rawPosition,
// because later lookups find the block in the map by it. On failure *rawPosition is 0 and the map
// is unchanged.
bool UlvOutOfCoreManager::AddData(const void* data, uint64_t length, uint64_t padding, uint64_t* rawPosition,
                                  uint64_t oldRaw, UlvOutOfCoreData* block) {
  *rawPosition = 0;
  if (!IsEnable() || m_pStorage == nullptr) return false;
  UlvFastFileContainerBase* container = GetContainer();
  if (container == nullptr || data == nullptr) return false;
  // The container holds 32-bit data sizes.
  if (length > s_iMaxBlockImageSize || padding > s_iMaxBlockImageSize - length) return false;
  // The size passed includes the padding: 100 bytes of data with 28 of padding are passed as 128
  // and 28. The test above subtracts instead of adding, so the sum cannot wrap before it is
  // narrowed to 32 bits.
  const uint64_t position = container->AddFile(UlvFastFileContainerBase::RawStoregeData(
      data, static_cast<uint32_t>(length + padding), static_cast<uint32_t>(padding)));
  if (position == 0) return false;
  *rawPosition = position;
  // The map may still list an object under the position: its record was
  // freed by a store that then failed to add the new one. The position is
  // this block's now; that object leaves the map, never destroyed under a
  // caller that holds it.
  auto stale = m_mapBlock.find(position);
  if (stale != m_mapBlock.end() && stale->second != block) {
    // The manager still owns an object in this list: TearDown and Undo delete what it holds, and
    // ForgetBlock takes out one that is destroyed earlier.
    m_vUnlisted.push_back(stale->second);
    m_mapBlock.erase(stale);
  }
  if (oldRaw != 0) {
    auto it = m_mapBlock.find(oldRaw);
    // The entry moves when it really is this block. A counted block is not listed, and an entry of
    // another object under oldRaw must stay with that object.
    if (it != m_mapBlock.end() && it->second == block) {
      m_mapBlock.erase(it);
      m_mapBlock[position] = block;
    }
  }
  return true;
}

bool UlvOutOfCoreManager::ReplaceData(uint64_t rawPosition, const void* data, uint64_t length) {
  if (!IsEnable() || data == nullptr) return false;
  // The storage reports success as 0, which is turned into true here. The record keeps its
  // position, so neither the map nor the position tables need a change.
  return m_pStorage != nullptr && m_pStorage->WriteBlockInPlace(rawPosition, data, length) == 0;
}

bool UlvOutOfCoreManager::ReadData(uint64_t rawPosition, void* buffer, uint64_t length,
                                   UlvFastFileContainerBase::StoregeUnit* unit) {
  if (!IsEnable() || m_pStorage == nullptr) return false;
  uint64_t read = 0;
  // A read that succeeds but delivers fewer bytes than asked counts as a failure, so callers never
  // decode a partly filled buffer.
  return m_pStorage->ReadBlock(rawPosition, length, buffer, &read, unit) == 0 && read == length;
}

bool UlvOutOfCoreManager::RemoveData(uint64_t rawPosition) {
  // A killed manager reports success while the record stays in the container, so deleting blocks
  // afterwards leaves the file's records in place.
  if (m_bKilled) return true;
  if (m_pStorage == nullptr || GetContainer() == nullptr) return false;
  return m_pStorage->RemoveBlock(rawPosition) == 0;
}

uint64_t UlvOutOfCoreManager::DefragData(uint64_t rawPosition, uint64_t& start) {
  // A killed manager frees nothing, and a move frees the old record.
  if (!IsEnable() || m_bKilled || GetContainer() == nullptr || !HasUsedRecord(rawPosition)) return 0;
  // The block may be absent from the map, either counted or not requested yet; the record is moved
  // all the same.
  UlvOutOfCoreData* block = nullptr;
  auto it = m_mapBlock.find(rawPosition);
  if (it != m_mapBlock.end()) {
    block = it->second;
    m_mapBlock.erase(it);
  }
  const uint64_t moved = m_pStorage->MoveToSmallestPosition(rawPosition, start);
  // The object is listed again under its new position, or under the old one when the move returned
  // 0. Moved from 8192 to 4096, for example, it is found under 4096 afterwards. The block's own
  // raw position is not changed here.
  if (block != nullptr) m_mapBlock[moved != 0 ? moved : rawPosition] = block;
  return moved;
}

// ---------------------------------------------------------------------------
// Activation

void UlvOutOfCoreManager::RemoveFromActive(UlvOutOfCoreData* block) {
  // The ends are moved while the block's links can still be read; after it is unlinked its
  // neighbours would be lost. The count follows the set, so a block that is not in the set leaves
  // it unchanged.
  if (m_pHead == block) m_pHead = block->GetNextInList();
  if (m_pTail == block) m_pTail = block->GetPrevInList();
  block->RemoveFromList();
  if (m_setActive.erase(block) != 0) --m_iActiveCount;
}

// Enters a block as the most recent one and makes room when needed. It handles the list, the set
// and the count; decoding the block's image is not done here. A limit of 1 uses neither set nor
// links: m_pTail alone is the current block.
bool UlvOutOfCoreManager::Activate(UlvOutOfCoreData* block) {
  if (block == nullptr || !IsEnable()) return false;
  if (m_iLimit == 1) {
    if (block == m_pTail) return true;
    if (m_pTail != nullptr) m_pTail->Inactivate(false);  // stored when modified; the result does not matter here
    m_pHead = m_pTail = block;
    return true;
  }
  if (block == m_pTail) return true;
  // The head is left alone when it is the block being activated, since inactivating it could
  // destroy the very object the caller is about to use.
  if (m_iActiveCount > m_iLimit && m_pHead != block) {
    // Left over from a head whose store failed: try it again.
    if (m_pHead == nullptr) return false;
    m_pHead->Inactivate(false);
  }
  if (m_setActive.count(block) != 0) {
    if (m_pHead == m_pTail) return true;
    // An active block moves to the tail. If it is the head, the next block has to become head
    // before the unlinking, or m_pHead would point at the most recent block.
    if (m_pHead == block) m_pHead = block->GetNextInList();
    block->RemoveFromList();
    block->InsertToList(m_pTail);
    m_pTail = block;
    return true;
  }
  if (!block->InsertToList(m_pTail)) return false;
  if (m_pHead == nullptr) m_pHead = block;
  m_pTail = block;
  m_setActive.insert(block);
  ++m_iActiveCount;
  // The least recent block makes room. With a limit of 2 and A, B active, activating C raises the
  // count to 3 and inactivates A, bringing it back to 2. If storing A fails, A stays active and
  // the count stays 3; a later activation tries again.
  if (m_iActiveCount > m_iLimit && m_pHead != nullptr && m_pHead != block) m_pHead->Inactivate(false);
  return true;
}

// Takes a block out of the active state and, with limits above 1, deletes it when the manager owns
// it. With a limit of 1 the object stays in the map and can be activated again. A block that is
// not active counts as success.
bool UlvOutOfCoreManager::Inactivate(UlvOutOfCoreData* block) {
  if (m_iLimit == 1) {
    if (block == m_pTail) m_pHead = m_pTail = nullptr;
    return true;
  }
  if (m_setActive.count(block) == 0) return true;
  RemoveFromActive(block);
  // A counted block belongs to whoever constructed it, so it just leaves the list.
  if (block->IsCounted()) return true;
  auto it = m_mapBlock.find(block->GetRawPosition());
  // Being listed under its own raw position is the sign of ownership. A temporary or an unlisted
  // object fails the test and survives; the map entry goes first, so nothing can find the object
  // while it is destroyed.
  if (it != m_mapBlock.end() && it->second == block) {
    m_mapBlock.erase(it);
    delete block;
  }
  return true;
}

// Removes every pointer the manager holds to the block, from list, set, map and unlisted objects,
// without storing or deleting it. That makes it suitable for an object already being destroyed,
// where Inactivate could delete it a second time.
void UlvOutOfCoreManager::ForgetBlock(UlvOutOfCoreData* block) {
  if (m_iLimit == 1) {
    if (block == m_pTail) m_pHead = m_pTail = nullptr;
  } else if (m_setActive.count(block) != 0) {
    RemoveFromActive(block);
  }
  auto it = m_mapBlock.find(block->GetRawPosition());
  if (it != m_mapBlock.end() && it->second == block) m_mapBlock.erase(it);
  std::erase(m_vUnlisted, block);
}

// ---------------------------------------------------------------------------
// The factory

UlvOutOfCoreData* UlvOutOfCoreManager::MakeBlock(uint32_t key, const uint8_t* head, uint64_t dataSize) {
  UlvByteReader reader(head, s_iBlockHeadSize);
  uint32_t type = 0;
  reader.Read(&type);
  UlvOutOfCoreData* block = nullptr;
  if (UlvIsHostBlockType(type)) {
    // Types in the host's range are made by a function registered for this key and type byte;
    // without one the block cannot be built.
    UlvGetOutOfCoreDataFunc factory = UlvGetOutOfCoreContext().GetGetOutOfCoreDataFunc(key, UlvGetHostBlockTypeByte(type));
    if (factory == nullptr) return nullptr;
    block = factory(type, key);
    if (block == nullptr) return nullptr;
    // The map owns what it holds: an object of another key, or a counted
    // one (which would keep this manager alive forever), is refused.
    if (block->GetKey() != key || block->IsCounted()) {
      delete block;
      return nullptr;
    }
  } else {
    block = UlvMakeBuiltInBlock(type, key);
    if (block == nullptr) return nullptr;
  }
  float box[6];
  // Six floats take 24 bytes, so the box fills bytes 40 to 63 of the head, or 36 to 59 in the
  // previous format. Reading with the wrong offset would shift every coordinate.
  reader.Seek(m_bVer19 ? kHeadBoxOffsetVer19 : kHeadBoxOffset);
  for (float& f : box) reader.Read(&f);
  // Both sizes start as the stored data size, so the object begins without counting any spare room
  // in its slot.
  block->m_iDataSize = dataSize;
  block->m_iFileSize = dataSize;
  block->PrepareMMB(box);
  return block;
}

// Returns the one shared object for a position, making it on first request. The manager owns it,
// and it may still be inactive: its image is decoded when it is activated.
UlvOutOfCoreData* UlvOutOfCoreManager::GetOutOfCoreData(uint32_t key, uint64_t position) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr || manager->m_pStorage == nullptr) return nullptr;
  UlvPositionTableManager* tables = manager->GetPositionTables();
  if (tables == nullptr) return nullptr;
  // Callers may pass a logical id or a raw position; the map is keyed by raw position, so both
  // forms lead to the same object.
  const uint64_t raw = tables->GetRawPosition(position);
  if (raw == 0) return nullptr;
  auto it = manager->m_mapBlock.find(raw);
  if (it != manager->m_mapBlock.end()) {
    UlvOutOfCoreData* block = it->second;
    // A request counts as a use of an active block and moves it to the recent end. An inactive one
    // is returned as it is, and with a limit of 1 there is no order to update.
    if (manager->m_iLimit > 1 && block->IsActive()) manager->Activate(block);
    return block;
  }
  if (!manager->IsEnable() || manager->GetContainer() == nullptr) return nullptr;
  uint64_t dataSize = 0;
  // A record shorter than a block head cannot be a block and is refused before the fixed-size
  // read.
  if (manager->m_pStorage->GetStoredDataSize(raw, &dataSize) != 0 || dataSize < s_iBlockHeadSize) return nullptr;
  uint8_t head[s_iBlockHeadSize];
  uint64_t read = 0;
  if (manager->m_pStorage->ReadBlock(raw, s_iBlockHeadSize, head, &read, nullptr) != 0 || read != s_iBlockHeadSize) {
    return nullptr;
  }
  UlvOutOfCoreData* block = manager->MakeBlock(key, head, dataSize);
  if (block == nullptr) return nullptr;
  block->m_iRawPosition = raw;
  // The id is kept when it differs from the raw position. Id 7 resolving to 4096 is stored as 7; a
  // request for 4096 that resolves to itself stores 0, and GetPosition then returns the raw
  // position.
  block->m_iLogicalId = position != raw ? position : 0;
  manager->m_mapBlock[raw] = block;
  return block;
}

// Builds a separate object for each call without consulting or filling the block map, so it
// reflects the record in the file and not unsaved changes of an active block. The caller has to
// delete it.
UlvOutOfCoreData* UlvOutOfCoreManager::GetOutOfCoreDataForDebug(uint32_t key, uint64_t position,
                                                                UlvFastFileContainerBase::StoregeUnitForDebug* unit,
                                                                uint8_t (&head)[s_iBlockHeadSize]) {
  UlvFastFileContainerBase::StoregeUnitForDebug local;
  // Gives the read a place to put its unit when the caller wants none; the unit is reset first, so
  // an early failure does not leave old values in it.
  if (unit == nullptr) unit = &local;
  *unit = UlvFastFileContainerBase::StoregeUnitForDebug();
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr || manager->m_pStorage == nullptr || !manager->IsEnable()) return nullptr;
  UlvPositionTableManager* tables = manager->GetPositionTables();
  if (tables == nullptr || manager->GetContainer() == nullptr) return nullptr;
  const uint64_t raw = tables->GetRawPosition(position);
  if (raw == 0) return nullptr;
  uint64_t dataSize = 0;
  if (manager->m_pStorage->GetStoredDataSize(raw, &dataSize) != 0 || dataSize < s_iBlockHeadSize) return nullptr;
  uint64_t read = 0;
  if (manager->m_pStorage->ReadBlockForDebug(raw, s_iBlockHeadSize, head, &read, unit) != 0 ||
      read != s_iBlockHeadSize) {
    return nullptr;
  }
  UlvOutOfCoreData* block = manager->MakeBlock(key, head, dataSize);
  if (block == nullptr) return nullptr;
  block->m_iRawPosition = raw;
  block->m_iLogicalId = position != raw ? position : 0;
  return block;
}

// ---------------------------------------------------------------------------
// Removing, flushing, killing

bool UlvOutOfCoreManager::RemoveOutOfCoreData(uint32_t key, uint64_t rawPosition) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr) return false;
  auto it = manager->m_mapBlock.find(rawPosition);
  if (it != manager->m_mapBlock.end()) {
    UlvOutOfCoreData* block = it->second;
    manager->m_mapBlock.erase(it);
    delete block;
  }
  if (manager->m_bKilled) return true;
  if (!manager->IsEnable() || manager->GetContainer() == nullptr) return false;
  return manager->RemoveData(rawPosition);
}

bool UlvOutOfCoreManager::RemoveOutOfCoreData(uint32_t key, UlvOutOfCoreData** block) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr || block == nullptr) return false;
  if (*block == nullptr) return true;
  UlvOutOfCoreData* object = *block;
  auto it = manager->m_mapBlock.find(object->GetRawPosition());
  // Refuses an object the manager does not own: deleting a counted or unlisted one would pull it
  // away from its real owner.
  if (it == manager->m_mapBlock.end() || it->second != object || object->IsCounted()) return false;
  // The position has to be read before the object is deleted, since the record is freed
  // afterwards. The caller's pointer is already cleared by then.
  const uint64_t raw = object->GetRawPosition();
  *block = nullptr;
  manager->m_mapBlock.erase(it);
  delete object;
  return manager->RemoveData(raw);
}

// Stores modified blocks by inactivating all active ones. With limits above 1 this destroys the
// manager-owned ones, so block pointers must be requested again. The position tables are not
// flushed here, as they are in TearDown.
void UlvOutOfCoreManager::FlushManager(uint32_t key) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager != nullptr) manager->InactivateAll();
}

void UlvOutOfCoreManager::InactivateAll() {
  if (!IsEnable()) return;
  if (m_iLimit == 1) {
    if (m_pTail != nullptr) m_pTail->Inactivate(false);
    return;
  }
  // Each inactivation may destroy its block: walk a copy, asking again.
  const std::vector<UlvOutOfCoreData*> active(m_setActive.begin(), m_setActive.end());
  for (UlvOutOfCoreData* block : active) {
    // Asking the set by pointer value does not touch the object, which matters because an earlier
    // inactivation may already have destroyed it.
    if (m_setActive.count(block) != 0) block->Inactivate(false);
  }
}

// From here on records are no longer freed or moved, while reading and storing remain possible.
// The manager itself and its blocks stay alive.
void UlvOutOfCoreManager::KillManager(uint32_t key) {
  if (UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0)) {
    manager->m_bKilled = true;
  }
}

// ---------------------------------------------------------------------------
// Snapshots and undo

UlvOutOfCoreManager* UlvOutOfCoreManager::SnapShot(uint32_t key) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr) return nullptr;
  UlvOutOfCoreManager* copy = new UlvOutOfCoreManager(manager->m_iLimit);
  copy->m_iKey = manager->m_iKey;
  copy->m_csWorkFolder = manager->m_csWorkFolder;
  copy->m_bKilled = true;
  copy->m_bVer19 = manager->m_bVer19;
  copy->m_iReferences = 1;
  copy->m_bSnapShot = true;
  if (manager->GetFileType() == eOutOfCoreFileReadOnly && manager->m_pStorage != nullptr) {
    copy->m_pStorage = manager->m_pStorage->SnapShotStorage();
  }
  return copy;
}

// Puts the storage back to the snapshot's state and drops every block object, since each describes
// the undone state. Returns 0 on success, 10 without a manager and 20 when the undo is not
// possible; in both failure cases the blocks are not touched.
int32_t UlvOutOfCoreManager::Undo(uint32_t key, UlvOutOfCoreManager* snapShot) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  if (manager == nullptr) return 10;
  if (snapShot == nullptr || manager->m_pStorage == nullptr || snapShot->m_pStorage == nullptr ||
      manager->GetFileType() != eOutOfCoreFileReadOnly || manager->m_pStorage->Undo(snapShot->m_pStorage) != 0) {
    return 20;
  }
  // SnapShot sets this flag on its copy, so after an undo the live manager is killed as well and
  // frees no records.
  manager->m_bKilled = snapShot->m_bKilled;
  std::map<uint64_t, UlvOutOfCoreData*> blocks;
  // Both lists are emptied before any deletion, and the blocks are deleted without being stored,
  // so unsaved changes are dropped. Pointers to manager-owned blocks are invalid after a
  // successful undo.
  blocks.swap(manager->m_mapBlock);
  std::vector<UlvOutOfCoreData*> unlisted;
  unlisted.swap(manager->m_vUnlisted);
  while (manager->m_pHead != nullptr) manager->RemoveFromActive(manager->m_pHead);
  manager->m_setActive.clear();
  manager->m_iActiveCount = 0;
  manager->m_pHead = manager->m_pTail = nullptr;
  for (auto& entry : blocks) delete entry.second;
  for (UlvOutOfCoreData* block : unlisted) delete block;
  return 0;
}

// ---------------------------------------------------------------------------
// Saving and the base file's cache

int32_t UlvOutOfCoreManager::Save(const CString& path, uint32_t milliseconds) {
  if (m_pStorage == nullptr) return 20;
  // Every storage error is reported as the single code 20; the static form adds 10 for a key
  // without a manager.
  return m_pStorage->Save(path, milliseconds) == 0 ? 0 : 20;
}

bool UlvOutOfCoreManager::IsSaveDone(const CString& path) {
  // Without storage no save can be pending, so the answer is true and a caller that waits for
  // completion does not wait forever.
  return m_pStorage == nullptr || m_pStorage->IsSaveDone(path);
}

void UlvOutOfCoreManager::CleanUpSaveFileName(const CString& path) {
  if (m_pStorage != nullptr) m_pStorage->CleanUpSaveFileName(path);
}

int32_t UlvOutOfCoreManager::Save(uint32_t key, const CString& path, uint32_t milliseconds) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  return manager != nullptr ? manager->Save(path, milliseconds) : 10;
}

bool UlvOutOfCoreManager::IsSaveDone(uint32_t key, const CString& path) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  return manager == nullptr || manager->IsSaveDone(path);
}

void UlvOutOfCoreManager::CleanUpSaveFileName(uint32_t key, const CString& path) {
  if (UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0)) {
    manager->CleanUpSaveFileName(path);
  }
}

bool UlvOutOfCoreManager::DecompressMainFile(uint32_t key, uint32_t milliseconds) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  return manager != nullptr && manager->m_pStorage != nullptr && manager->m_pStorage->DecompressMainFile(milliseconds);
}

void UlvOutOfCoreManager::GetDecompressMainFileProgress(uint32_t key, double (&cells)[100]) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  // Without a manager or storage the cells keep whatever the caller put in them, so they should be
  // initialised before the call.
  if (manager != nullptr && manager->m_pStorage != nullptr) manager->m_pStorage->GetDecompressMainFileProgress(cells);
}

// ---------------------------------------------------------------------------
// Model, tables and header

UlvModelStatus* UlvOutOfCoreManager::GetModelStatus(uint32_t key) { return UlvGetOutOfCoreContext().FindModelStatus(key); }

UlvPositionTableManager* UlvOutOfCoreManager::GetPositionTableManager(uint32_t key) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  return manager != nullptr ? manager->GetPositionTables() : nullptr;
}

void UlvOutOfCoreManager::GetUlvTime(uint32_t key, uint32_t (&time)[2]) {
  // Both halves are cleared first, so a key without a container yields 0, 0 and not leftover
  // values.
  time[0] = time[1] = 0;
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  UlvFastFileContainerBase* container = manager != nullptr ? manager->GetContainer() : nullptr;
  if (container == nullptr) return;
  // The writing application's time stamp of the file's creation.
  time[0] = container->GetHeaderInfo().m_aiCreationTime[0];
  time[1] = container->GetHeaderInfo().m_aiCreationTime[1];
}

void UlvOutOfCoreManager::SetTableSetting(uint32_t key, uint32_t multiFileExtension, uint32_t index, uint32_t mode) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  UlvFastFileContainerBase* container = manager != nullptr ? manager->GetContainer() : nullptr;
  if (container == nullptr) return;
  container->SetMultiFilePositionExtension(multiFileExtension);
  container->SetIndexForMultiFilePositionExtension(index);
  container->SetFilePositionTableMode(mode);
}

void UlvOutOfCoreManager::SetRawRootPositionTablePosition(uint32_t key, uint64_t rawPosition) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  UlvFastFileContainerBase* container = manager != nullptr ? manager->GetContainer() : nullptr;
  if (container != nullptr) container->SetRawRootPositionTablePosition(rawPosition);
}

uint64_t UlvOutOfCoreManager::GetRawRootPositionTablePosition(uint32_t key) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  UlvFastFileContainerBase* container = manager != nullptr ? manager->GetContainer() : nullptr;
  // 0 stands for no root table as well as for a key without a container; the caller cannot tell
  // the two apart.
  return container != nullptr ? container->GetRawRootPositionTablePosition() : 0;
}

bool UlvOutOfCoreManager::DumpBlockInfoForDebug(uint32_t key, const CString& textFile,
                                                std::map<uint64_t, bool>& used) {
  UlvOutOfCoreManager* manager = GetInstance(key, CString(), eOutOfCoreFileNew, nullptr, 0);
  return manager != nullptr && manager->m_pStorage != nullptr && manager->m_pStorage->DumpBlockInfo(textFile, used) == 0;
}

}  // namespace ulv
