// Model containers for block tests: a container file in a test's temporary
// folder opened through the out-of-core manager (limit one block, as the
// data space opens models), typed block lookups, and the stored bytes of a
// record read back through the manager's storage.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outofcore/out_of_core_manager.h"
#include "outofcore/out_of_core_memory_storage.h"
#include "outofcore/outofcore_context.h"
#include "platform/cstring.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {

using ModelOwner = std::unique_ptr<UlvOutOfCoreManagerKeyOwner>;

// Opens (or, for eOutOfCoreFileNew, creates) the container at path and
// enters the key as an open model of the default context, so the position
// protocol finds its (empty) callback tables.
inline ModelOwner OpenModelFile(const std::string& path, UlvOutOfCoreFileType type) {
  ModelOwner owner(new UlvOutOfCoreManagerKeyOwner(
      UlvOutOfCoreManager::GetEmptyManagerKey(CString(path.c_str()), type, 1, nullptr, 0)));
  if (owner->IsValidKey()) UlvGetDefaultOutOfCoreContext().models[owner->GetKey()];
  return owner;
}

// Closes the model: its key leaves the context, and dropping the owner
// tears the manager down (modified blocks are stored first).
inline void CloseModelFile(ModelOwner& owner) {
  if (owner == nullptr) return;
  UlvGetDefaultOutOfCoreContext().models.erase(owner->GetKey());
  owner.reset();
}

// A test with a temporary folder for its containers; the models it left
// open in the default context are forgotten at its end.
class ModelFileTest : public ::testing::Test {
 protected:
  void TearDown() override { UlvGetDefaultOutOfCoreContext().models.clear(); }
  TempDir m_dir;
};

// Opens the container at path read-only and writable, each with the
// process-wide memory records and with records of each block's own (forbid
// mode), and calls check (owner, forbid) on each; closes it after each call
// and leaves forbid mode off.
template <class Check>
void ForEachOpenMode(const std::string& path, Check check) {
  UlvOutOfCoreContextValues& context = UlvGetDefaultOutOfCoreContext();
  for (UlvOutOfCoreFileType type : {eOutOfCoreFileReadOnly, eOutOfCoreFileWritable}) {
    for (bool forbid : {false, true}) {
      SCOPED_TRACE(std::string(type == eOutOfCoreFileReadOnly ? "read-only" : "writable") +
                   (forbid ? ", own records" : ", shared records"));
      context.forbidAutoInactivate = forbid;
      ModelOwner owner = OpenModelFile(path, type);
      check(owner, forbid);
      CloseModelFile(owner);
    }
  }
  context.forbidAutoInactivate = false;
}

inline UlvOutOfCoreManager* ManagerOf(const ModelOwner& owner) {
  return UlvOutOfCoreManager::GetInstance(owner->GetKey(), CString(), eOutOfCoreFileNew, nullptr, 0);
}

// The block at position as class T, or null.
template <class T>
T* BlockAt(const ModelOwner& owner, uint64_t position) {
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(owner->GetKey(), position));
}

// The stored image of the record at a raw position; empty when it cannot be
// read.
inline std::vector<uint8_t> StoredImage(const ModelOwner& owner, uint64_t rawPosition) {
  UlvOutOfCoreManager* manager = ManagerOf(owner);
  if (manager == nullptr || manager->GetStorage() == nullptr) return {};
  uint64_t size = 0;
  if (manager->GetStorage()->GetStoredDataSize(rawPosition, &size) != 0) return {};
  std::vector<uint8_t> image(size);
  uint64_t read = 0;
  if (manager->GetStorage()->ReadBlock(rawPosition, size, image.data(), &read, nullptr) != 0 || read != size) {
    return {};
  }
  return image;
}

// Host position functions for the tests: an attribute entry's bytes are a
// list of u64 positions. Collecting appends them; replacing maps each one
// and fails on a position the mapping lacks.
inline bool CollectPositionsInBytes(std::vector<uint64_t>& positions, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    uint64_t p = 0;
    std::memcpy(&p, bytes.data() + at, 8);
    positions.push_back(p);
  }
  return true;
}

inline bool ReplacePositionsInBytes(const std::map<uint64_t, uint64_t>& mapping, std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    uint64_t p = 0;
    std::memcpy(&p, bytes.data() + at, 8);
    auto it = mapping.find(p);
    if (it == mapping.end()) return false;
    std::memcpy(bytes.data() + at, &it->second, 8);
  }
  return true;
}

// Registers the two functions above for a row and attribute key of the
// model of key.
inline void RegisterPositionFuncs(uint32_t key, uint32_t row, uint8_t attributeKey) {
  UlvModelCallbackTables& tables = UlvGetDefaultOutOfCoreContext().models[key];
  tables.getAllPosition[row][attributeKey] = &CollectPositionsInBytes;
  tables.replaceAllPosition[row][attributeKey] = &ReplacePositionsInBytes;
}

// The bytes of a list of u64 positions.
inline std::vector<uint8_t> PositionBytes(const std::vector<uint64_t>& positions) {
  std::vector<uint8_t> bytes(positions.size() * 8);
  if (!positions.empty()) std::memcpy(bytes.data(), positions.data(), bytes.size());
  return bytes;
}

}  // namespace ulv::test
