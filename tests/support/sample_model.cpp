/*
 * Builds a small container with known contents, and prints a container as text. WriteSampleModel
 * adds the blocks, fills and stores them, and links them by position: the model block names the
 * instance block and the note, the instance records name the display blocks, and the note names
 * the assembly tree and the id table. DumpModelImage follows the same links from the model block,
 * then lists the used records that the walk did not reach. Both reach blocks through BlockAt with
 * the container's key. A position has to be read back after a store, because a block that grew has
 * moved.
 */
#include "tests/support/sample_model.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/matrix4.h"
#include "outofcore/assembly_tree.h"
#include "outofcore/block_type.h"
#include "outofcore/brep_data.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_access.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/permanent_id_table.h"
#include "outofcore/poly_elem_data.h"

namespace ulv::test {
namespace {

// Returns false so that a caller can report and leave in one statement. error may be null, and the
// message is then dropped.
bool Fail(std::string* error, const char* what) {
  if (error != nullptr) *error = what;
  return false;
}

// Null both when the manager gives no block and when the block there is of another class, so a
// link to the wrong type of block is handled like a missing one.
template <class T>
T* BlockAt(uint32_t key, uint64_t position) {
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
}

// printf into a std::string.
void Add(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string* out, const char* format, ...) {
  // One call adds at most 511 characters; vsnprintf cuts what is longer and still terminates the
  // string.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  out->append(line);
}

// The six values are the minimum x, y, z and then the maximum x, y, z, as in the {0, 0, 0, 1, 1,
// 1} of the unit cube.
void AddBox(std::string* out, const UlvMMBox& box) {
  Add(out, "box (%g %g %g)-(%g %g %g)", box.v[0], box.v[1], box.v[2], box.v[3], box.v[4], box.v[5]);
}

// "<what> block at <position>: box ...", or the line saying it cannot be
// loaded (then false).
bool AddBlockHead(std::string* out, const char* what, uint64_t position, const UlvMemoryBlock* record) {
  // The dump functions turn a missing block and a missing record alike into null, so both are
  // reported here. On success the line stays open for the caller to finish.
  if (record == nullptr) {
    Add(out, "%s block at %" PRIu64 ": cannot be loaded\n", what, position);
    return false;
  }
  Add(out, "%s block at %" PRIu64 ": ", what, position);
  AddBox(out, record->GetNodeInfo()->box);
  return true;
}

// The display head's fields after the box.
void AddDisplayHead(std::string* out, const UlvMemoryBlockFaceEdgeInterface& r, uint32_t transparency) {
  // The transparency comes as an argument because it is asked of the block object, not of its
  // record.
  Add(out, ", width %u, origin (%g %g %g), step %g, flags %u, transparency %u", r.m_iCoordinateWidth,
      r.m_afGridOrigin[0], r.m_afGridOrigin[1], r.m_afGridOrigin[2], r.m_fGridStep, r.m_iFlags, transparency);
}

// "  <what> i: ..." of a face or triangle section, without the line end.
void AddFace(std::string* out, const char* what, uint64_t i, const UlvFaceDispPolygon& f) {
  // A free record has its size printed and nothing else, so its remaining fields are not read. The
  // caller still ends the line.
  if (f.kind == 10000) {
    Add(out, "  %s %" PRIu64 ": free record of %u bytes", what, i, f.size);
    return;
  }
  Add(out, "  %s %" PRIu64 ": id %u, colour %08x, %u vertices, %u triangles, %zu indices", what, i, f.id,
      f.color.rgba, f.vertexNum, f.triangleNum, f.indices.size());
  // A file may hold a face without vertices.
  if (f.coords.size() >= 3 && f.normals.size() >= 3) {
    Add(out, ", first vertex (%g %g %g), normal (%g %g %g)", f.coords[0], f.coords[1], f.coords[2], f.normals[0],
        f.normals[1], f.normals[2]);
  }
}

// "  <what> i: ..." of an edge or polyline, with the line end.
void AddEdge(std::string* out, const char* what, uint64_t i, const UlvEdgeDispLine& e) {
  if (e.kind == 10000) {
    Add(out, "  %s %" PRIu64 ": free record of %u bytes\n", what, i, e.size);
    return;
  }
  Add(out, "  %s %" PRIu64 ": id %u, colour %08x, %u points", what, i, e.id, e.color.rgba, e.vertexNum);
  // Coordinates take three floats a point, so with 2 points the last one starts at coords[3]. The
  // zero test keeps vertexNum - 1 from wrapping, and the size test keeps the index in range when
  // the count and the list disagree.
  if (e.vertexNum != 0 && e.coords.size() >= 3 * static_cast<size_t>(e.vertexNum)) {
    const float* last = &e.coords[3 * static_cast<size_t>(e.vertexNum - 1)];
    Add(out, ", (%g %g %g) to (%g %g %g)", e.coords[0], e.coords[1], e.coords[2], last[0], last[1], last[2]);
  }
  Add(out, "\n");
}

void DumpFaceEdge(uint32_t key, uint64_t position, std::string* out) {
  UlvFaceEdgeData* block = BlockAt<UlvFaceEdgeData>(key, position);
  const UlvMemoryBlockFaceEdge* r = block != nullptr ? block->GetFaceEdge() : nullptr;
  if (!AddBlockHead(out, "face/edge", position, r)) return;
  // Using block without a test is fine from here on: a non-null r was obtained through it, and
  // AddBlockHead returned false for a null one.
  AddDisplayHead(out, *r, block->GetTransParentDataStatus());
  Add(out, ", %" PRIu64 " faces, %" PRIu64 " edges\n", r->GetFaceSize(), r->GetEdgeSize());
  for (uint64_t i = 0; i < r->GetFaceSize(); ++i) {
    AddFace(out, "face", i, *r->GetFaceAt(i));
    // AddFace leaves its line open, while AddEdge below ends its own.
    Add(out, "\n");
  }
  for (uint64_t i = 0; i < r->GetEdgeSize(); ++i) AddEdge(out, "edge", i, *r->GetEdgeAt(i));
}

void DumpPolyElem(uint32_t key, uint64_t position, std::string* out) {
  UlvPolyElemData* block = BlockAt<UlvPolyElemData>(key, position);
  const UlvMemoryBlockPolyElem* r = block != nullptr ? block->GetPolyElem() : nullptr;
  if (!AddBlockHead(out, "polygon-element", position, r)) return;
  AddDisplayHead(out, *r, block->GetTransParentDataStatus());
  Add(out, ", %" PRIu64 " sections, %" PRIu64 " polylines\n", r->GetMTriSectionSize(), r->GetPolylineSize());
  for (uint64_t i = 0; i < r->GetMTriSectionSize(); ++i) {
    const UlvMTriSection& section = *r->GetMTriSectionAt(i);
    AddFace(out, "section", i, section);
    // The kind is tested again because AddFace returns early for a free record, and the stored set
    // of such a record must not be printed.
    if (section.kind != 10000 && section.HasStoredSet()) {
      // storedCoords holds three floats per vertex: the ground square's 12 floats show as 4
      // vertices.
      Add(out, ", stored set of %zu vertices, %zu indices", section.storedCoords.size() / 3,
          section.storedIndices.size());
    }
    Add(out, "\n");
  }
  for (uint64_t i = 0; i < r->GetPolylineSize(); ++i) AddEdge(out, "polyline", i, *r->GetPolylineAt(i));
}

void DumpPmi(uint32_t key, uint64_t position, std::string* out) {
  UlvPMI* block = BlockAt<UlvPMI>(key, position);
  const UlvMemoryBlockPMI* r = block != nullptr ? block->GetPMI() : nullptr;
  if (!AddBlockHead(out, "PMI", position, r)) return;
  Add(out, ", links %" PRIu64 " %" PRIu64 " %" PRIu64 ", %" PRIu64 " records\n", r->m_node.link[0],
      r->m_node.link[1], r->m_node.link[2], r->GetPMIDataSize());
  for (uint64_t i = 0; i < r->GetPMIDataSize(); ++i) {
    const UlvPMIData& d = r->GetPMIDataAt(i);
    if (d.head.kind == 10000) {
      Add(out, "  record %" PRIu64 ": free record of %u bytes\n", i, d.head.size);
      continue;
    }
    Add(out, "  record %" PRIu64 ": %zu strips (", i, d.pointCounts.size());
    // The first count goes without a leading space, so strips of 2 and 3 points print as "2 strips
    // (2 3 points)".
    for (size_t k = 0; k < d.pointCounts.size(); ++k) Add(out, k == 0 ? "%u" : " %u", d.pointCounts[k]);
    // points is a flat list of floats, so its size counts values and not points: 5 points show as
    // 15 point values.
    Add(out, " points), %zu point values, %zu texts\n", d.points.size(), d.texts.size());
    for (size_t k = 0; k < d.texts.size(); ++k) {
      const UlvPMIText& t = d.texts[k];
      Add(out, "    text %zu at (%g %g %g), size %d, colour %02x%02x%02x:", k, t.anchor[0], t.anchor[1], t.anchor[2],
          t.fontSize, t.rgb[0], t.rgb[1], t.rgb[2]);
      for (const CString& line : t.lines) Add(out, " \"%s\"", line.GetString());
      Add(out, "\n");
    }
  }
}

void DumpBrep(uint32_t key, uint64_t position, std::string* out) {
  UlvBrepData* block = BlockAt<UlvBrepData>(key, position);
  const UlvMemoryBlockBrep* r = block != nullptr ? block->GetBrep() : nullptr;
  if (!AddBlockHead(out, "B-rep", position, r)) return;
  Add(out, ", block word %u, %" PRIu64 " records\n", r->m_iBlockWord, r->GetBrepSize());
  for (uint64_t i = 0; i < r->GetBrepSize(); ++i) {
    const UlvBrep& b = *r->GetBrepAt(i);
    // The loop goes on after a free record, so i stays the record's place in the block and the
    // printed numbers can have no gaps.
    if (b.head.kind == 10000) {
      Add(out, "  record %" PRIu64 ": free record of %u bytes\n", i, b.head.size);
      continue;
    }
    Add(out, "  record %" PRIu64 ": kind %u, id %" PRIu64 ", %zu geometry bytes, %s\n", i, b.head.kind, b.id,
        b.geometry.size(), b.IsValidBrep() ? "valid" : "not valid");
  }
}

// The B-rep blocks named by link 0 of the display blocks, each once; returns
// their positions.
std::set<uint64_t> DumpBrepOfDisplays(uint32_t key, const std::set<uint64_t>& displays, std::string* out) {
  // The links are gathered before the first B-rep block is dumped, and the set puts the dumps in
  // ascending order of position.
  std::set<uint64_t> breps;
  for (uint64_t position : displays) {
    UlvFaceEdgeData* block = BlockAt<UlvFaceEdgeData>(key, position);
    const UlvMemoryBlockFaceEdge* r = block != nullptr ? block->GetFaceEdge() : nullptr;
    // A link of 0 means that the display block has no B-rep block. A display block that cannot be
    // loaded is passed over without a line here, since DumpFaceEdge reports it.
    if (r != nullptr && r->m_node.link[0] != 0) breps.insert(r->m_node.link[0]);
  }
  for (uint64_t position : breps) DumpBrep(key, position, out);
  return breps;
}

// The root level and the container's time through the model access
// shortcuts.
void DumpShortcuts(const UlvOutOfCoreManagerKeyOwner& owner, std::string* out) {
  // Stays -1 in the printed line if the lookup sets no level.
  int32_t level = -1;
  const bool root = UlvGetTestRootInstance(&owner, 0.0f, &level) != nullptr;
  Add(out, "root instance %s, level %d; file time %s UTC, %s local\n", root ? "found" : "missing", level,
      UlvGetUlvFileLastWriteTime(&owner).GetString(), UlvGetUlvFileLastWriteTimeLocal(&owner).GetString());
}

// The used records of the container that the walk did not reach, by block
// type, each described when its type has a dump.
void DumpUnreached(uint32_t key, const std::map<uint64_t, bool>& used, const std::set<uint64_t>& reached,
                   std::string* out) {
  std::map<uint32_t, std::vector<uint64_t>> byType;  // type 0: no block object
  for (const auto& [position, isUsed] : used) {
    // reached holds raw positions, so a block that was linked by its logical id is still
    // recognised as reached.
    if (!isUsed || reached.count(position) != 0) continue;
    // The cast gives null both for a record that yields no block and for a block object that is
    // not a tree node; the two are listed together under type 0.
    auto* node = dynamic_cast<UlvOutOfCoreTreeNode*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
    byType[node != nullptr ? node->GetBlockType() : 0].push_back(position);
  }
  if (byType.empty()) return;
  Add(out, "records not reached from the model block, by type:\n");
  for (const auto& [type, positions] : byType) {
    Add(out, "  type %u:", type);
    for (uint64_t position : positions) Add(out, " %" PRIu64, position);
    Add(out, "\n");
  }
  // A type that matches none of the four tests appears in the list above and gets no description.
  for (const auto& [type, positions] : byType) {
    for (uint64_t position : positions) {
      if (type == eBlockTypePMI) DumpPmi(key, position, out);
      if (type == eBlockTypePolyElem) DumpPolyElem(key, position, out);
      if (type == eBlockTypeFaceEdge) DumpFaceEdge(key, position, out);
      if (type == eBlockTypeBrep) DumpBrep(key, position, out);
    }
  }
}

// The raw position of the block at a raw position or logical id; 0 when
// there is none.
uint64_t RawPositionOf(uint32_t key, uint64_t position) {
  UlvOutOfCoreData* block = UlvOutOfCoreManager::GetOutOfCoreData(key, position);
  return block != nullptr ? block->GetRawPosition() : 0;
}

// Stores block (made by AddNewInstanceToFile, filled by fill) and sets
// *position to where it now lies.
template <class Block, class Record>
bool StoreFilledBlock(uint32_t key, uint64_t* position, Record* (Block::*modify)(), void (*fill)(Record*),
                      std::string* error, const char* what) {
  // The member pointer modify and the function fill are the parts that differ between block types,
  // so one body serves the polygon-element, PMI and face/edge blocks. A position of 0, from a
  // block that could not be added, ends in the same failure as a block that cannot be loaded.
  Block* block = *position != 0 ? BlockAt<Block>(key, *position) : nullptr;
  Record* record = block != nullptr ? (block->*modify)() : nullptr;
  if (record == nullptr) return Fail(error, what);
  fill(record);
  // A grown image moves to a new record: positions are taken after each
  // store, before anything names the block.
  if (!block->Inactivate(false)) return Fail(error, what);
  *position = block->GetRawPosition();
  return true;
}

// The ground square's box.
UlvMMBox GroundBox() {
  // The box starts from nullptr and is then grown by two opposite corners, which is enough for a
  // square. Both have z = 0, so the box is flat.
  UlvMMBox box(nullptr);
  box.Grow(kSampleGroundMin[0], kSampleGroundMin[1], 0.0f);
  box.Grow(kSampleGroundMax[0], kSampleGroundMax[1], 0.0f);
  return box;
}

// The PMI block positions the nodes of the assembly tree at position name.
std::vector<uint64_t> TreePmiPositions(uint32_t key, uint64_t position) {
  std::vector<uint64_t> pmis;
  UlvAssemblyTree* block = position != 0 ? BlockAt<UlvAssemblyTree>(key, position) : nullptr;
  const UlvMemoryBlockAssemblyTree* r = block != nullptr ? block->GetAssemblyTree() : nullptr;
  // A model without a tree, or with one that cannot be loaded, gives an empty list and no message;
  // DumpAssemblyTree does the reporting.
  if (r == nullptr) return pmis;
  for (uint64_t i = 0; i < r->GetAssemblyTreeSize(); ++i) {
    const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
    // The linear search drops repeats and keeps the order in which the nodes first name the
    // blocks, which is the order of the PMI dumps.
    if (d.head.kind != 10000 && d.blockPosition != 0 &&
        std::find(pmis.begin(), pmis.end(), d.blockPosition) == pmis.end()) {
      pmis.push_back(d.blockPosition);
    }
  }
  return pmis;
}

// The ground square's instance record, and the box grown by it.
void AddGroundInstance(UlvMemoryBlockInstance* instances, uint64_t polyElem, UlvMMBox* box) {
  UlvInstanceData& record = instances->PushBackInstance();
  record = UlvInstanceData();
  record.head.kind = 10003;
  record.color.flags = UlvColor::s_iRgbGiven;
  record.color.rgba = 0x406040FFu;
  // The cubes use the path numbers 1 to kSampleInstanceNum, so the ground takes the next one.
  record.pathNumber = kSampleInstanceNum + 1;
  record.matrixClass = 0;  // computed when the block is stored
  UlvOneResolutionBlock level;
  level.firstPosition = polyElem;
  // The same kind as the section FillGroundSquare writes. WriteSampleAssemblyTree tells the ground
  // from a cube by it, and the dump chooses the polygon-element block by it; a cube's level has
  // 10001.
  level.elementKind = 10008;
  record.resolutionBlocks = {level};
  // The caller stores this box in the instance block and the model block, so it has to include the
  // ground before then.
  box->Grow(GroundBox());
}

// The sample's root assembly tree, from the instance records as stored, and
// its permanent-id table; the note's fields 16 and 17 name them. box is the
// model's.
bool WriteSampleAssemblyTree(uint32_t key, const UlvMMBox& box, SampleModelPositions* at, std::string* error) {
  // What a tree node needs from its instance record, copied out so that no pointer into the
  // instance block is needed while the other blocks are loaded and changed.
  struct Placed {
    uint32_t pathNumber;
    // The record's place in the block as read back, not worked out from the path number.
    uint64_t index;
    EMatrix4 matrix;
    bool ground;  // the ground square's record, not a cube's
    uint32_t rgba;  // the record's colour, which its node gives too
  };
  std::vector<Placed> placed;
  UlvInstance* instance = BlockAt<UlvInstance>(key, at->instance);
  const UlvMemoryBlockInstance* instances = instance != nullptr ? instance->GetInstance() : nullptr;
  if (instances == nullptr) return Fail(error, "reading the instance block back");
  for (uint64_t i = 0; i < instances->GetInstanceSize(); ++i) {
    const UlvInstanceData& record = *instances->GetInstanceAt(i);
    // Records of other kinds are passed over but still counted by i, so index remains the true
    // place in the block.
    if (record.head.kind != 10003) continue;
    const bool ground = !record.resolutionBlocks.empty() && record.resolutionBlocks[0].elementKind == 10008;
    placed.push_back({record.pathNumber, i, record.matrix, ground, record.color.rgba});
  }

  at->assemblyTree = UlvAssemblyTree::AddNewInstanceToFile(key);
  at->permanentIds = UlvPermanentIdTable::AddNewInstanceToFile(key);
  UlvAssemblyTree* tree = at->assemblyTree != 0 ? BlockAt<UlvAssemblyTree>(key, at->assemblyTree) : nullptr;
  UlvMemoryBlockAssemblyTree* nodes = tree != nullptr ? tree->ModifyAssemblyTree() : nullptr;
  if (nodes == nullptr) return Fail(error, "the assembly-tree block");
  std::vector<CString> ids;
  // Appends one node and notes its permanent id for the table. The returned pointer is used only
  // until the next call, so nothing depends on the records staying where they are while the list
  // grows.
  auto addNode = [&](uint64_t parent, const char* name, const EMatrix4& matrix, const UlvMMBox& nodeBox) {
    UlvAssemblyTreeData& node = nodes->PushBackAssemblyTree();
    node = UlvAssemblyTreeData();
    node.head.kind = 10006;
    // Read after the push, so indices start at 1 and 0 stays free to mean "no parent". A node's
    // place in the list is its index minus 1: node 3 is record 2.
    node.nodeIndex = nodes->GetAssemblyTreeSize();
    node.id = static_cast<uint32_t>(node.nodeIndex);
    node.color.flags = 1;  // visible
    node.parentIndex = parent;
    node.name = name;
    node.permanentId = SamplePermanentId(node.nodeIndex);
    node.matrix = matrix;
    node.box = nodeBox;
    ids.push_back(node.permanentId);
    return &node;
  };
  // The root has to be added first: it gets index 1 and record 0, and the loop below hangs the
  // other nodes under kSampleRootNode, which must name it.
  addNode(0, "sample", EMatrix4(), box);
  for (const Placed& p : placed) {
    const std::string name = p.ground ? std::string("ground") : "cube " + std::to_string(p.pathNumber);
    // The ground's box is used as it is, because AddGroundInstance leaves its matrix at the
    // default; a cube's box has to be computed from where its matrix puts it.
    UlvAssemblyTreeData* node =
        addNode(kSampleRootNode, name.c_str(), p.matrix, p.ground ? GroundBox() : SamplePlacedCubeBox(p.matrix));
    node->color.flags |= UlvColor::s_iRgbGiven;
    node->color.rgba = p.rgba;
    // Path number and record index together tie the node to its instance record. The dump prints
    // the pair: path 3 at index 2 appears as "instance (3, 2)".
    node->geometryReference = p.pathNumber;
    node->thirdReference = p.index;
    // The first placed node alone names the PMI block, and that link is what leads
    // TreePmiPositions to it.
    if (&p == &placed.front()) node->blockPosition = at->pmi;
    // The relation is written in both directions, parentIndex in the child and children in the
    // parent. Children are node indices, while GetAssemblyTreeAt takes a place in the list, hence
    // the - 1.
    nodes->GetAssemblyTreeAt(kSampleRootNode - 1).children.push_back(node->nodeIndex);
  }
  // The head's count is set by hand once the last node is in, since the list could still change
  // before that.
  nodes->m_base.recordNum = static_cast<uint32_t>(nodes->GetAssemblyTreeSize());
  nodes->m_node.box = box;
  if (!tree->Inactivate(false)) return Fail(error, "storing the assembly-tree block");
  at->assemblyTree = tree->GetRawPosition();

  UlvPermanentIdTable* table = at->permanentIds != 0 ? BlockAt<UlvPermanentIdTable>(key, at->permanentIds) : nullptr;
  UlvMemoryBlockPermanentIdTable* list = table != nullptr ? table->ModifyPermanentIdTable() : nullptr;
  if (list == nullptr) return Fail(error, "the permanent-id table");
  // The ids are in node order, so entry i belongs to node i + 1.
  list->m_vIds = ids;
  if (!table->Inactivate(false)) return Fail(error, "storing the permanent-id table");
  at->permanentIds = table->GetRawPosition();

  // The note comes last because the final positions of the tree and the table are known only after
  // both have been stored.
  UlvModelNote* note = BlockAt<UlvModelNote>(key, at->note);
  UlvMemoryBlockModelNote* fields = note != nullptr ? note->ModifyModelNote() : nullptr;
  if (fields == nullptr) return Fail(error, "the model note");
  fields->m_iNoteWord[6] = kSampleDrawLevelCount;
  fields->m_iRootAssemblyTreePosition = at->assemblyTree;
  fields->m_iPermanentIdTablePosition = at->permanentIds;
  if (!note->Inactivate(false)) return Fail(error, "storing the model note");
  return true;
}

// The tree's nodes indented by parent: each root (parent 0 or naming no
// node) with the nodes below it, then any node a loop kept from them; every
// node once, whatever indices a file holds.
void DumpAssemblyTree(uint32_t key, uint64_t position, std::string* out) {
  // A model need not have a tree, so 0 prints nothing, whereas a position that cannot be loaded
  // gets a line.
  if (position == 0) return;
  UlvAssemblyTree* block = BlockAt<UlvAssemblyTree>(key, position);
  const UlvMemoryBlockAssemblyTree* r = block != nullptr ? block->GetAssemblyTree() : nullptr;
  if (!AddBlockHead(out, "assembly tree", position, r)) return;
  const uint64_t count = r->GetAssemblyTreeSize();
  Add(out, ", %" PRIu64 " records, links %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", count, r->m_node.link[0],
      r->m_node.link[1], r->m_node.link[2]);
  // byIndex answers whether a parent exists, and byParent lists the children of a parent in file
  // order. Both hold places in the block, and free records enter neither.
  std::map<uint64_t, uint64_t> byIndex;
  std::map<uint64_t, std::vector<uint64_t>> byParent;
  for (uint64_t i = 0; i < count; ++i) {
    const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
    if (d.head.kind == 10000) continue;
    byIndex.emplace(d.nodeIndex, i);
    byParent[d.parentIndex].push_back(i);
  }
  // Shared by the calls of showFrom: a record once shown is skipped from then on, which ends a
  // loop of parents and keeps repeated node indices from printing children twice.
  std::vector<bool> shown(count, false);
  auto showFrom = [&](uint64_t first) {
    // An explicit stack takes the place of recursion, so the depth a file gives its tree does not
    // use up the call stack.
    std::vector<std::pair<uint64_t, int>> pending = {{first, 0}};
    while (!pending.empty()) {
      const auto [i, depth] = pending.back();
      pending.pop_back();
      if (shown[i]) continue;
      shown[i] = true;
      const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
      // The star takes the width from the argument and pads an empty string to it: 2 spaces for a
      // root, 4 for its children, and no more than 66 from depth 32 on.
      Add(out, "%*snode %" PRIu64 ": %s, id %u, permanent id %s, matrix code %u, ", 2 + 2 * std::min(depth, 32), "",
          d.nodeIndex, d.name.GetString(), d.id, d.permanentId.GetString(),
          UlvAssemblyTreeData::EncodeMatrixCode(d.matrix, nullptr));
      AddBox(out, d.box);
      if (d.geometryReference != 0) {
        Add(out, ", instance (%" PRIu64 ", %" PRIu64 ")", d.geometryReference, d.thirdReference & 0xFFFFFFFFu);
      }
      if (d.blockPosition != 0) Add(out, ", PMI block %" PRIu64, d.blockPosition);
      Add(out, "\n");
      auto children = byParent.find(d.nodeIndex);
      if (children == byParent.end()) continue;
      // Pushed in reverse because the stack gives back the last one first: children at places 4,
      // 7, 9 are pushed as 9, 7, 4 and shown as 4, 7, 9.
      for (auto c = children->second.rbegin(); c != children->second.rend(); ++c) pending.push_back({*c, depth + 1});
    }
  };
  for (uint64_t i = 0; i < count; ++i) {
    const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
    if (d.head.kind != 10000 && (d.parentIndex == 0 || byIndex.count(d.parentIndex) == 0)) showFrom(i);
  }
  // Two nodes that name each other as parent are both passed over above. Here the first is shown
  // as a root with the second below it, and records already shown return at once.
  for (uint64_t i = 0; i < count; ++i) {
    if (r->GetAssemblyTreeAt(i).head.kind != 10000) showFrom(i);
  }
}

void DumpPermanentIds(uint32_t key, uint64_t position, std::string* out) {
  if (position == 0) return;
  UlvPermanentIdTable* block = BlockAt<UlvPermanentIdTable>(key, position);
  const UlvMemoryBlockPermanentIdTable* r = block != nullptr ? block->GetPermanentIdTable() : nullptr;
  if (!AddBlockHead(out, "permanent-id table", position, r)) return;
  Add(out, ", %zu ids\n", r->m_vIds.size());
  for (size_t i = 0; i < r->m_vIds.size(); ++i) Add(out, "  id %zu: %s\n", i, r->m_vIds[i].GetString());
}

// Little-endian bytes of a geometry.
void AppendDouble(std::vector<uint8_t>& bytes, double value) {
  uint8_t raw[8];
  std::memcpy(raw, &value, 8);
  bytes.insert(bytes.end(), raw, raw + 8);
}

// The sample's B-rep block, named by link 0 of the face/edge block (which
// keeps its record: the same image size is rewritten in place).
bool WriteSampleBrep(uint32_t key, SampleModelPositions* at, std::string* error) {
  at->brep = UlvBrepData::AddNewInstanceToFile(key);
  UlvBrepData* brep = at->brep != 0 ? BlockAt<UlvBrepData>(key, at->brep) : nullptr;
  UlvMemoryBlockBrep* records = brep != nullptr ? brep->ModifyBrep() : nullptr;
  if (records == nullptr) return Fail(error, "the B-rep block");
  // The curve goes with the first edge's id and the plane with the first face's, so the two
  // records describe elements that FillUnitCube creates.
  const std::pair<uint32_t, uint64_t> kinds[] = {{10004, kSampleFirstEdgeId}, {10005, kSampleFirstFaceId}};
  for (const auto& [kind, id] : kinds) {
    UlvBrep& record = *records->PushBackBrep();
    record = UlvBrep();
    record.head.kind = kind;
    record.id = id;
    record.geometry = kind == 10004 ? SampleBrepCurveGeometry() : SampleBrepPlaneGeometry();
  }
  records->m_base.recordNum = 2;
  records->m_node.box = UlvMMBox(std::vector<float>{0, 0, 0, 1, 1, 1}.data());
  if (!brep->Inactivate(false)) return Fail(error, "storing the B-rep block");
  at->brep = brep->GetRawPosition();

  // The B-rep block had to be stored first, as its final position is what goes into link 0.
  UlvFaceEdgeData* faceEdge = BlockAt<UlvFaceEdgeData>(key, at->faceEdge);
  UlvMemoryBlockFaceEdge* cube = faceEdge != nullptr ? faceEdge->ModifyFaceEdge() : nullptr;
  if (cube == nullptr) return Fail(error, "the face/edge block");
  cube->m_node.link[0] = at->brep;
  // The instance records already name at->faceEdge, so a block that moved would leave them
  // pointing at its old record. A changed position is therefore an error here, not something to
  // take over as StoreFilledBlock does.
  if (!faceEdge->Inactivate(false) || faceEdge->GetRawPosition() != at->faceEdge) {
    return Fail(error, "storing the face/edge block with its B-rep link");
  }
  return true;
}

}  // namespace

std::vector<uint8_t> SampleBrepCurveGeometry() {
  // Width code 3 (order 2, count 3 in one byte), only x varying: the
  // segment (0 0 0) to (1 0 0) through (0.5 0 0).
  std::vector<uint8_t> g = {0x03, 0x43, 0x01};
  // Order 2 and count 3 need 2 + 3 = 5 knots. With 3 header bytes, 5 knots and 5 coordinates the
  // geometry has 3 + 80 = 83 bytes.
  for (double knot : {0.0, 0.0, 0.5, 1.0, 1.0}) AppendDouble(g, knot);
  for (double x : {0.0, 0.0, 0.0, 0.5, 1.0}) AppendDouble(g, x);  // the first point, then x alone
  return g;
}

std::vector<uint8_t> SampleBrepPlaneGeometry() {
  // The plane x = 0 of face 1, its normal pointing out of the cube.
  std::vector<uint8_t> g = {64, kSampleBrepAnalyticKind};
  // A point on the plane, then the normal. It agrees with FillUnitCube, where k = 0 gives axis x,
  // side 0 and the normal (-1 0 0).
  for (double v : {0.0, 0.0, 0.0, -1.0, 0.0, 0.0}) AppendDouble(g, v);
  return g;
}

// Drops the faces and edges the record held and writes the cube from (0 0 0) to (1 1 1). It
// changes the record alone; storing the block is left to StoreFilledBlock.
void FillUnitCube(UlvMemoryBlockFaceEdge* record) {
  record->InitializeDisplayHead(1);
  record->ClearFace();
  record->ClearEdge();
  const float box[6] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; ++i) record->m_node.box.v[i] = box[i];

  // Face k lies on axis a = k / 2 at side s = k % 2; u and v are the other
  // two axes in cyclic order, so (u, v, a) is right-handed and the corners
  // run counter-clockwise seen from outside.
  for (uint32_t k = 0; k < kSampleFaceNum; ++k) {
    // For example k = 3 gives a = 1, s = 1, u = 2, v = 0: the face y = 1, whose corners run first
    // along z and then along x.
    const uint32_t a = k / 2, s = k % 2, u = (a + 1) % 3, v = (a + 2) % 3;
    UlvFaceDispPolygon* face = record->PushBackFace();
    *face = UlvFaceDispPolygon();
    face->kind = 10001;
    face->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
    // k is added to the red byte, so the faces can be told apart by colour: k = 0 gives 0x203040FF
    // and k = 5 gives 0x253040FF.
    face->color.rgba = 0x203040FFu + (k << 24);
    face->id = kSampleFirstFaceId + k;
    face->vertexNum = 4;
    face->triangleNum = 2;
    face->indexWidth = 1;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
      // Side 0 is seen from the opposite direction, so its corners are taken as 3, 2, 1, 0.
      // Without this its triangles would wind against the normal set below.
      const int corner = s == 1 ? c : 3 - c;
      float p[3];
      p[a] = static_cast<float>(s);
      p[u] = corners[corner][0];
      p[v] = corners[corner][1];
      face->coords.insert(face->coords.end(), p, p + 3);
      float n[3] = {0, 0, 0};
      // The four vertices of a face share its normal, so vertices are not shared between faces and
      // the cube's edges stay sharp.
      n[a] = s == 1 ? 1.0f : -1.0f;
      face->normals.insert(face->normals.end(), n, n + 3);
    }
    // Two triangles fanned out from the first vertex; both keep the winding of the corners.
    face->indices = {0, 1, 2, 0, 2, 3};
  }
  // The four edges along each axis, at the four corners of the other two.
  for (uint32_t k = 0; k < kSampleEdgeNum; ++k) {
    // For example k = 6 gives a = 1, u = 2, v = 0 with k % 2 = 0 and k / 2 % 2 = 1: the edge along
    // y at z = 0, x = 1.
    const uint32_t a = k / 4, u = (a + 1) % 3, v = (a + 2) % 3;
    UlvEdgeDispLine* edge = record->PushBackEdge();
    *edge = UlvEdgeDispLine();
    edge->kind = 10002;
    edge->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
    // Here k goes into the blue byte: k = 11 gives 0x00000BFF.
    edge->color.rgba = 0x000000FFu + (k << 8);
    edge->id = kSampleFirstEdgeId + k;
    edge->vertexNum = 2;
    for (int end = 0; end < 2; ++end) {
      float p[3];
      p[a] = static_cast<float>(end);
      p[u] = static_cast<float>(k % 2);
      p[v] = static_cast<float>(k / 2 % 2);
      edge->coords.insert(edge->coords.end(), p, p + 3);
    }
  }
  // Faces and edges share one count in the block's head, so it must change along with either loop.
  record->m_base.recordNum = kSampleFaceNum + kSampleEdgeNum;
}

void FillGroundSquare(UlvMemoryBlockPolyElem* record) {
  record->InitializeDisplayHead(8);
  record->ClearMTriSection();
  record->ClearPolyline();
  const float lo[2] = {kSampleGroundMin[0], kSampleGroundMin[1]}, hi[2] = {kSampleGroundMax[0], kSampleGroundMax[1]};
  const float box[6] = {lo[0], lo[1], 0, hi[0], hi[1], 0};
  for (int i = 0; i < 6; ++i) record->m_node.box.v[i] = box[i];
  record->m_iCoordinateWidth = 2;
  // The grid starts at the square's low corner, so no offset from it to a corner is negative.
  record->m_afGridOrigin[0] = lo[0];
  record->m_afGridOrigin[1] = lo[1];
  // The fifth corner repeats the first to close the polyline; the section below uses the first
  // four.
  const float corners[5][3] = {{lo[0], lo[1], 0}, {hi[0], lo[1], 0}, {hi[0], hi[1], 0}, {lo[0], hi[1], 0},
                               {lo[0], lo[1], 0}};

  UlvMTriSection* section = record->PushBackMTriSection();
  *section = UlvMTriSection();
  section->kind = 10008;
  section->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
  section->color.rgba = 0x608060FFu;
  section->indexWidth = 1;
  for (int c = 0; c < 4; ++c) section->storedCoords.insert(section->storedCoords.end(), corners[c], corners[c] + 3);
  // Two normals (0 0 1), matching the two triangles and not the four vertices.
  section->storedNormals = {0, 0, 1, 0, 0, 1};
  section->storedIndices = {0, 1, 2, 0, 2, 3};

  UlvPolyline* polyline = record->PushBackPolyline();
  *polyline = UlvPolyline();
  polyline->kind = 10009;
  polyline->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
  polyline->color.rgba = 0x204020FFu;
  polyline->id = kSampleGroundPolylineId;
  polyline->vertexNum = 5;
  for (const float* p : corners) polyline->coords.insert(polyline->coords.end(), p, p + 3);
  // One section and one polyline.
  record->m_base.recordNum = 2;
}

void FillPmiLabel(UlvMemoryBlockPMI* record) {
  record->InitializeToEmptyData();
  // The box takes in the lines as well as the text anchor: y runs from the anchor at -1.5 to a
  // little above the arrow head at -0.9.
  const float box[6] = {0.0f, -1.5f, 0.0f, 5.0f, -0.8f, 0.0f};
  for (int i = 0; i < 6; ++i) record->m_node.box.v[i] = box[i];
  // Link 0 leads back to the model block. The link to this block comes from the first placed node
  // of the assembly tree.
  record->m_node.link[0] = UlvModel::s_iModelBlockPosition;
  UlvPMIData& label = record->PushBackPMIData();
  label = UlvPMIData();
  label.head.kind = 10007;
  // The strips lie one after the other in points, so the counts have to add up to its length: 2 +
  // 3 = 5 points, 15 floats.
  label.pointCounts = {2, 3};
  label.points = {0.0f, -1.0f, 0.0f, 5.0f, -1.0f, 0.0f,                         // the dimension line
                  4.8f, -0.9f, 0.0f, 5.0f, -1.0f, 0.0f, 4.8f, -1.1f, 0.0f};  // its arrow head
  UlvPMIText text;
  text.lines = {CString(kSamplePmiLines[0]), CString(kSamplePmiLines[1])};
  text.anchor[0] = 2.5f;
  text.anchor[1] = -1.5f;
  text.fontSize = kSamplePmiFontSize;
  text.rgb[0] = 255;
  text.rgb[1] = 255;
  label.texts = {text};
  record->m_base.recordNum = 1;
}

EMatrix4 SampleInstanceMatrix(uint32_t k) {
  EMatrix4 matrix;
  double dx = kSampleInstanceSpacing * k;
  if (k == kSampleQuarterTurnInstance) {
    matrix.RotateZ(0.0, 1.0);  // (x, y) to (-y, x): the cube's x becomes [-1, 0]
    // Moves the turned cube from x in [-1, 0] back to [0, 1], so it fills the same place in the
    // row as a cube that is not turned.
    dx += 1.0;
  }
  // The shift has to follow the turn: in the other order the quarter turn would carry a shift
  // along x over to y.
  matrix.Translate(EVector3(dx, 0.0, 0.0));
  return matrix;
}

UlvMMBox SamplePlacedCubeBox(const EMatrix4& matrix) {
  UlvMMBox box(nullptr);
  for (int i = 0; i < 8; ++i) {
    // The bits 4, 2 and 1 of i choose x, y and z, so i = 5 is the corner (1 0 1). Taking the eight
    // corners keeps the box right when a turn makes a different corner the lowest or highest.
    const ECoord3 corner = ECoord3((i & 4) ? 1.0 : 0.0, (i & 2) ? 1.0 : 0.0, (i & 1) ? 1.0 : 0.0) * matrix;
    box.Grow(static_cast<float>(corner.x), static_cast<float>(corner.y), static_cast<float>(corner.z));
  }
  return box;
}

CString SamplePermanentId(uint64_t node) {
  CString id;
  // The cast makes the argument match %llu where uint64_t is another type, such as unsigned long.
  // Node 3 gives "PID-3".
  id.Format("PID-%llu", static_cast<unsigned long long>(node));
  return id;
}

// Creates the container at path and writes its blocks in an order where a block is stored before
// another one names its position. On failure it returns false with the failed step in error, and
// positions is left untouched.
bool WriteSampleModel(const CString& path, SampleModelPositions* positions, std::string* error) {
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileNew, 1, nullptr, 0);
  if (!owner.IsValidKey()) return Fail(error, "the container cannot be created");
  const uint32_t key = owner.GetKey();
  SampleModelPositions at;
  {
    // The library never makes a model block: a temporary block object
    // without a record stores the empty model as the container's first
    // record.
    UlvModel model(key, false);
    if (model.ModifyModel() == nullptr || !model.Inactivate(false)) return Fail(error, "the model block");
    at.model = model.GetRawPosition();
  }
  at.note = UlvModelNote::AddNewInstanceToFile(key);
  at.instance = UlvInstance::AddNewInstanceToFile(key);
  at.faceEdge = UlvFaceEdgeData::AddNewInstanceToFile(key);
  // A reader starts from the fixed model position, so the model block must have landed there,
  // which is why it is stored before the others. The two blocks added below are not tested for 0
  // here because StoreFilledBlock does that.
  if (at.model != UlvModel::s_iModelBlockPosition || at.note == 0 || at.instance == 0 || at.faceEdge == 0) {
    return Fail(error, "the new blocks");
  }
  at.polyElem = UlvPolyElemData::AddNewInstanceToFile(key);
  at.pmi = UlvPMI::AddNewInstanceToFile(key);
  // The display blocks are filled before the instance records are written, since storing may move
  // a block and the records need its final position.
  if (!StoreFilledBlock(key, &at.polyElem, &UlvPolyElemData::ModifyPolyElem, &FillGroundSquare, error,
                        "the polygon-element block") ||
      !StoreFilledBlock(key, &at.pmi, &UlvPMI::ModifyPMI, &FillPmiLabel, error, "the PMI block")) {
    return false;
  }

  if (!StoreFilledBlock(key, &at.faceEdge, &UlvFaceEdgeData::ModifyFaceEdge, &FillUnitCube, error,
                        "the face/edge block")) {
    return false;
  }

  UlvMMBox box(nullptr);
  UlvInstance* instance = BlockAt<UlvInstance>(key, at.instance);
  UlvMemoryBlockInstance* instances = instance != nullptr ? instance->ModifyInstance() : nullptr;
  if (instances == nullptr) return Fail(error, "the instance block");
  // One level value, in step with the single resolution block that each instance record gets.
  instances->m_vLevelValues = {kSampleLevelValue};
  for (uint32_t k = 0; k < kSampleInstanceNum; ++k) {
    UlvInstanceData& record = instances->PushBackInstance();
    record = UlvInstanceData();
    record.head.kind = 10003;
    record.color.flags = UlvColor::s_iRgbGiven;
    record.color.rgba = 0x808080FFu;
    record.pathNumber = k + 1;
    record.matrix = SampleInstanceMatrix(k);
    record.matrixClass = 0;  // computed when the block is stored
    UlvOneResolutionBlock level;
    // The cube records name the same face/edge block: the geometry is stored once, and the
    // matrices place it.
    level.firstPosition = at.faceEdge;
    level.elementKind = 10001;
    record.resolutionBlocks = {level};
    box.Grow(SamplePlacedCubeBox(record.matrix));
  }
  AddGroundInstance(instances, at.polyElem, &box);
  // Has to match what was pushed: the cubes plus the one record of the ground.
  instances->m_base.recordNum = kSampleInstanceRecordNum;
  instances->m_node.box = box;
  if (!instance->Inactivate(false)) return Fail(error, "storing the instance block");
  at.instance = instance->GetRawPosition();

  // The model stored empty at the start is loaded again, now that the positions and the box it
  // needs are known.
  UlvModel* model = BlockAt<UlvModel>(key, at.model);
  UlvMemoryBlockModel* root = model != nullptr ? model->ModifyModel() : nullptr;
  if (root == nullptr) return Fail(error, "the model block");
  root->m_node.link[1] = at.instance;
  root->m_node.link[2] = at.note;
  root->m_node.box = box;
  if (!model->Inactivate(false)) return Fail(error, "storing the model block");
  // The tree is built from the instance records read back from the container, so it has to come
  // after their store.
  if (!WriteSampleAssemblyTree(key, box, &at, error)) return false;
  if (!WriteSampleBrep(key, &at, error)) return false;
  // Handed out after the last step has succeeded; a caller that does not need the positions passes
  // null.
  if (positions != nullptr) *positions = at;
  return true;
}

bool DumpModel(const CString& path, const CString& textFile, std::string* out, std::string* error) {
  return DumpModelImage(path, nullptr, 0, textFile, out, error);
}

// Appends to out and does not clear it. It fails when the container cannot be opened, the record
// dump fails or the model block is missing; damage further down is described in the text, and the
// result is still true.
bool DumpModelImage(const CString& name, void* image, uint64_t size, const CString& textFile, std::string* out,
                    std::string* error) {
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(name, eOutOfCoreFileReadOnly, 1, image, size);
  if (!owner.IsValidKey()) return Fail(error, "the container cannot be opened");
  const uint32_t key = owner.GetKey();
  std::map<uint64_t, bool> used;
  if (!UlvOutOfCoreManager::DumpBlockInfoForDebug(key, textFile, used)) return Fail(error, "the record dump");
  // The record dump was written to textFile and is read back so that it comes first in the output.
  // Binary mode keeps its line ends as they are.
  std::ifstream text(textFile.GetString(), std::ios::binary);
  out->append(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());

  UlvModel* model = BlockAt<UlvModel>(key, UlvModel::s_iModelBlockPosition);
  const UlvMemoryBlockModel* root = model != nullptr ? model->GetModel() : nullptr;
  // The walk has no other starting point, so this ends the dump, unlike the blocks below.
  if (root == nullptr) return Fail(error, "no model block at 264");
  Add(out, "model block at 264: links %" PRIu64 " %" PRIu64 " %" PRIu64 ", ", root->m_node.link[0],
      root->m_node.link[1], root->m_node.link[2]);
  AddBox(out, root->m_node.box);
  Add(out, ", model word %u\n", root->m_iModelWord);
  // Copied out at once, as root belongs to a block that others may replace when they are loaded.
  const uint64_t rootInstance = root->m_node.link[1], notePosition = root->m_node.link[2];

  UlvModelNote* note = notePosition != 0 ? BlockAt<UlvModelNote>(key, notePosition) : nullptr;
  const UlvMemoryBlockModelNote* fields = note != nullptr ? note->GetModelNote() : nullptr;
  if (fields != nullptr) {
    Add(out, "model note at %" PRIu64 ": note length %u, draw level count %u, strip flag %d, "
        "assembly tree %" PRIu64 ", permanent ids %" PRIu64 ", %zu attribute entries\n", notePosition,
        fields->m_iNoteLength, fields->GetDrawLevelCount(), fields->IsStripFlag() ? 1 : 0,
        fields->m_iRootAssemblyTreePosition, fields->m_iPermanentIdTablePosition,
        fields->m_attributes.GetEntries().size());
  } else {
    Add(out, "model note at %" PRIu64 ": none or damaged\n", notePosition);
  }
  // Kept before other blocks take the note's place.
  const uint64_t treePosition = fields != nullptr ? fields->m_iRootAssemblyTreePosition : 0;
  const uint64_t idPosition = fields != nullptr ? fields->m_iPermanentIdTablePosition : 0;

  // The instance tree, each block once; then the display blocks it names.
  std::set<uint64_t> seen, displays, polyElems;
  std::vector<uint64_t> pending;
  if (rootInstance != 0) pending.push_back(rootInstance);
  while (!pending.empty()) {
    const uint64_t position = pending.back();
    pending.pop_back();
    // insert says whether the position is new, so a block linked twice, or a loop of links, is
    // visited once and the walk ends.
    if (!seen.insert(position).second) continue;
    UlvInstance* block = BlockAt<UlvInstance>(key, position);
    const UlvMemoryBlockInstance* r = block != nullptr ? block->GetInstance() : nullptr;
    // A block that cannot be loaded gets its line, and the walk goes on with the pending ones.
    if (!AddBlockHead(out, "instance", position, r)) continue;
    Add(out, ", %zu level values (", r->m_vLevelValues.size());
    for (size_t i = 0; i < r->m_vLevelValues.size(); ++i) Add(out, i == 0 ? "%g" : " %g", r->m_vLevelValues[i]);
    Add(out, "), %" PRIu64 " records, children %" PRIu64 " %" PRIu64 "\n", r->GetInstanceSize(), r->m_node.link[1],
        r->m_node.link[2]);
    for (uint64_t i = 0; i < r->GetInstanceSize(); ++i) {
      const UlvInstanceData& d = *r->GetInstanceAt(i);
      if (d.head.kind == 10000) continue;
      double m[16];
      d.matrix.GetElements(m);
      // Elements 12 to 14 are the translation, which fits the row-vector order of corner * matrix
      // in SamplePlacedCubeBox.
      Add(out, "  instance %" PRIu64 ": path %u, colour %08x, translation (%g %g %g), class %08x", i, d.pathNumber,
          d.color.rgba, m[12], m[13], m[14], d.matrixClass);
      for (size_t level = 0; level < d.resolutionBlocks.size(); ++level) {
        const UlvOneResolutionBlock& b = d.resolutionBlocks[level];
        // The second position stands in when the first is 0. With both 0 the level is still
        // printed, but there is no block to dump.
        const uint64_t shown = b.firstPosition != 0 ? b.firstPosition : b.secondPosition;
        Add(out, ", level %zu: kind %u at %" PRIu64, level, b.elementKind, shown);
        // The two kinds lead to different block classes and so to different dump functions. The
        // sets also make geometry shared by many instances appear once.
        if (b.elementKind == 10001 && shown != 0) displays.insert(shown);
        if (b.elementKind == 10008 && shown != 0) polyElems.insert(shown);
      }
      Add(out, "\n");
    }
    // Links 1 and 2 are the children. The stack takes the last one first, so the blocks below link
    // 2 are printed before those below link 1.
    for (int child = 1; child <= 2; ++child) {
      if (r->m_node.link[child] != 0) pending.push_back(r->m_node.link[child]);
    }
  }
  for (uint64_t position : displays) DumpFaceEdge(key, position, out);
  for (uint64_t position : polyElems) DumpPolyElem(key, position, out);
  const std::set<uint64_t> breps = DumpBrepOfDisplays(key, displays, out);
  DumpAssemblyTree(key, treePosition, out);
  DumpPermanentIds(key, idPosition, out);
  // The PMI blocks the tree's nodes name.
  const std::vector<uint64_t> pmis = TreePmiPositions(key, treePosition);
  for (uint64_t position : pmis) DumpPmi(key, position, out);

  std::set<uint64_t> reached = {UlvModel::s_iModelBlockPosition};
  // The walk collected positions as the links gave them, which may be logical ids, while
  // DumpUnreached compares raw positions.
  for (uint64_t position : {notePosition, treePosition, idPosition}) reached.insert(RawPositionOf(key, position));
  for (const std::set<uint64_t>* walked : {&seen, &displays, &polyElems}) {
    for (uint64_t position : *walked) reached.insert(RawPositionOf(key, position));
  }
  for (uint64_t position : pmis) reached.insert(RawPositionOf(key, position));
  for (uint64_t position : breps) reached.insert(RawPositionOf(key, position));
  DumpShortcuts(owner, out);
  // Has to come after the sets above are complete, or blocks already described would be listed
  // again as not reached.
  DumpUnreached(key, used, reached, out);
  return true;
}

}  // namespace ulv::test
