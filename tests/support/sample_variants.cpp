/*
 * Produces the bytes of one sample container on request. SampleImage writes the model to a fixed
 * file name in the caller's folder, lets MoveToPositionTables rewrite that file in place when
 * asked, then loads it into memory and deletes it. The wrapped forms are built from those bytes in
 * memory, so they touch no second file. A failed write or move comes back as an empty result, with
 * the scratch file removed on that path too.
 */
#include "tests/support/sample_variants.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/position_table.h"
#include "outofcore/position_table_manager.h"
#include "tests/support/sample_model.h"
#include "tests/support/wrapped_container.h"

namespace ulv::test {
namespace {

std::vector<uint8_t> ReadAndRemove(const std::string& path) {
  std::vector<uint8_t> bytes;
  {
    // The inner scope closes the stream before the file is removed. A file that cannot be opened
    // gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(path.c_str());
  return bytes;
}

template <class T>
T* BlockAt(uint32_t key, uint64_t position) {
  // A block of another type ends up null just as a failed cast does, so callers have a single
  // pointer to test.
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
}

// Moves the sample container at path (blocks at at) to position-table mode.
bool MoveToPositionTables(const std::string& path, const SampleModelPositions& at, std::string* error) {
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(CString(path.c_str()), eOutOfCoreFileWritable, 1, nullptr, 0);
  if (!owner.IsValidKey()) {
    *error = "the sample cannot be opened writable";
    return false;
  }
  const uint32_t key = owner.GetKey();
  // An open model of the default context: the position protocol finds its
  // (empty) callback tables.
  UlvGetDefaultOutOfCoreContext().models[key];
  bool ok = false;
  // Runs once; a break at a failed step lands on the cleanup below with ok still false.
  do {
    uint64_t root = 0;
    {
      UlvPositionTable table(key, false);
      if (table.ModifyPositionTable() == nullptr || !table.Inactivate(false)) break;
      // The position is read only after Inactivate has succeeded, and becomes the root below.
      root = table.GetRawPosition();
    }
    // Root and setting are in place before the table manager is fetched, which then receives the
    // same three values itself.
    UlvOutOfCoreManager::SetRawRootPositionTablePosition(key, root);
    UlvOutOfCoreManager::SetTableSetting(key, 0, 0, 1);
    UlvPositionTableManager* tables = UlvOutOfCoreManager::GetPositionTableManager(key);
    if (tables == nullptr) break;
    tables->SetTableSetting(0, 0, 1);
    uint64_t note = 0, instance = 0, faceEdge = 0, polyElem = 0, tree = 0, ids = 0;
    // From here these locals hold ids instead of raw positions, and BlockAt is called with the
    // ids. Only the model block is still fetched by its fixed position.
    if (!tables->RegisterPosition(at.note, &note) || !tables->RegisterPosition(at.instance, &instance) ||
        !tables->RegisterPosition(at.faceEdge, &faceEdge) || !tables->RegisterPosition(at.polyElem, &polyElem) ||
        !tables->RegisterPosition(at.assemblyTree, &tree) || !tables->RegisterPosition(at.permanentIds, &ids)) {
      break;
    }
    UlvModel* model = BlockAt<UlvModel>(key, UlvModel::s_iModelBlockPosition);
    UlvMemoryBlockModel* links = model != nullptr ? model->ModifyModel() : nullptr;
    if (links == nullptr) break;
    links->m_node.link[1] = instance;
    links->m_node.link[2] = note;
    if (!model->Inactivate(false)) break;
    UlvInstance* block = BlockAt<UlvInstance>(key, instance);
    UlvMemoryBlockInstance* records = block != nullptr ? block->ModifyInstance() : nullptr;
    if (records == nullptr) break;
    for (uint64_t i = 0; i < records->GetInstanceSize(); ++i) {
      UlvOneResolutionBlock& level = records->GetInstanceAt(i)->resolutionBlocks[0];
      // Only resolution level 0 is redirected: a triangle-section level gets the polyElem id, any
      // other kind the faceEdge id.
      level.firstPosition = level.elementKind == eDataObjectTriSection ? polyElem : faceEdge;
    }
    if (!block->Inactivate(false)) break;
    // The note's fields 16 and 17: the assembly tree and the permanent-id
    // table by their ids.
    UlvModelNote* noteBlock = BlockAt<UlvModelNote>(key, note);
    UlvMemoryBlockModelNote* fields = noteBlock != nullptr ? noteBlock->ModifyModelNote() : nullptr;
    if (fields == nullptr) break;
    fields->m_iRootAssemblyTreePosition = tree;
    fields->m_iPermanentIdTablePosition = ids;
    if (!noteBlock->Inactivate(false)) break;
    // The face/edge block's link 0: the B-rep block by its id.
    uint64_t brep = 0;
    if (!tables->RegisterPosition(at.brep, &brep)) break;
    UlvFaceEdgeData* faceEdgeBlock = BlockAt<UlvFaceEdgeData>(key, faceEdge);
    UlvMemoryBlockFaceEdge* display = faceEdgeBlock != nullptr ? faceEdgeBlock->ModifyFaceEdge() : nullptr;
    if (display == nullptr) break;
    display->m_node.link[0] = brep;
    // The last store alone can set ok, so success means that every step before it passed.
    ok = faceEdgeBlock->Inactivate(false);
  } while (false);
  // Reached on success and failure alike, while owner still holds the key.
  UlvGetDefaultOutOfCoreContext().models.erase(key);
  if (!ok) *error = "the move to position-table mode";
  return ok;
}

}  // namespace

std::vector<uint8_t> SampleImage(SampleForm form, const std::string& folder, std::string* error) {
  const std::string path = folder + "/sample-image.ulv";
  // The name is the same on every call, so a leftover is cleared first; a missing file does no
  // harm.
  std::remove(path.c_str());
  SampleModelPositions at;
  if (!WriteSampleModel(CString(path.c_str()), &at, error)) {
    std::remove(path.c_str());
    return {};
  }
  if (form == SampleForm::kPositionTables && !MoveToPositionTables(path, at, error)) {
    std::remove(path.c_str());
    return {};
  }
  std::vector<uint8_t> container = ReadAndRemove(path);
  switch (form) {
    case SampleForm::kCompressed: return BuildCompressed(container).bytes;
    // A 1000-byte container becomes 65536 + 1000 + 16 = 66552 bytes, the last 16 being the
    // trailer.
    case SampleForm::kAttached: return BuildAttached(container, kSampleAttachedPrefix);
    default: return container;
  }
}

}  // namespace ulv::test
