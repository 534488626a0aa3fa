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

#include "foundation/matrix4.h"
#include "outofcore/assembly_tree.h"
#include "outofcore/brep_data.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_access.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/permanent_id_table.h"

namespace ulv::test {
namespace {

bool Fail(std::string* error, const char* what) {
  if (error != nullptr) *error = what;
  return false;
}

template <class T>
T* BlockAt(uint32_t key, uint64_t position) {
  return dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
}

// printf into a std::string.
void Add(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string* out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  out->append(line);
}

void AddBox(std::string* out, const UlvMMBox& box) {
  Add(out, "box (%g %g %g)-(%g %g %g)", box.v[0], box.v[1], box.v[2], box.v[3], box.v[4], box.v[5]);
}

// "<what> block at <position>: box ...", or the line saying it cannot be
// loaded (then false).
bool AddBlockHead(std::string* out, const char* what, uint64_t position, const UlvMemoryBlock* record) {
  if (record == nullptr) {
    Add(out, "%s block at %" PRIu64 ": cannot be loaded\n", what, position);
    return false;
  }
  Add(out, "%s block at %" PRIu64 ": ", what, position);
  AddBox(out, record->GetNodeInfo()->box);
  return true;
}

void DumpFaceEdge(uint32_t key, uint64_t position, std::string* out) {
  UlvFaceEdgeData* block = BlockAt<UlvFaceEdgeData>(key, position);
  const UlvMemoryBlockFaceEdge* r = block != nullptr ? block->GetFaceEdge() : nullptr;
  if (!AddBlockHead(out, "face/edge", position, r)) return;
  Add(out, ", width %u, origin (%g %g %g), step %g, flags %u, transparency %u, %" PRIu64 " faces, %" PRIu64
      " edges\n", r->m_iCoordinateWidth, r->m_afGridOrigin[0], r->m_afGridOrigin[1], r->m_afGridOrigin[2],
      r->m_fGridStep, r->m_iFlags, block->GetTransParentDataStatus(), r->GetFaceSize(), r->GetEdgeSize());
  for (uint64_t i = 0; i < r->GetFaceSize(); ++i) {
    const UlvFaceDispPolygon& f = *r->GetFaceAt(i);
    if (f.kind == 10000) {
      Add(out, "  face %" PRIu64 ": free record of %u bytes\n", i, f.size);
      continue;
    }
    Add(out, "  face %" PRIu64 ": id %u, colour %08x, %u vertices, %u triangles, %zu indices", i, f.id, f.color.rgba,
        f.vertexNum, f.triangleNum, f.indices.size());
    // A file may hold a face without vertices.
    if (f.coords.size() >= 3 && f.normals.size() >= 3) {
      Add(out, ", first vertex (%g %g %g), normal (%g %g %g)", f.coords[0], f.coords[1], f.coords[2], f.normals[0],
          f.normals[1], f.normals[2]);
    }
    Add(out, "\n");
  }
  for (uint64_t i = 0; i < r->GetEdgeSize(); ++i) {
    const UlvEdgeDispLine& e = *r->GetEdgeAt(i);
    if (e.kind == 10000) {
      Add(out, "  edge %" PRIu64 ": free record of %u bytes\n", i, e.size);
      continue;
    }
    Add(out, "  edge %" PRIu64 ": id %u, colour %08x, %u points", i, e.id, e.color.rgba, e.vertexNum);
    if (e.vertexNum != 0 && e.coords.size() >= 3 * static_cast<size_t>(e.vertexNum)) {
      const float* last = &e.coords[3 * static_cast<size_t>(e.vertexNum - 1)];
      Add(out, ", (%g %g %g) to (%g %g %g)", e.coords[0], e.coords[1], e.coords[2], last[0], last[1], last[2]);
    }
    Add(out, "\n");
  }
}

// The sample's root assembly tree, from the instance records as stored, and
// its permanent-id table; the note's fields 16 and 17 name them. box is the
// model's.
bool WriteSampleAssemblyTree(uint32_t key, const UlvMMBox& box, SampleModelPositions* at, std::string* error) {
  struct Placed {
    uint32_t pathNumber;
    uint64_t index;
    EMatrix4 matrix;
  };
  std::vector<Placed> placed;
  UlvInstance* instance = BlockAt<UlvInstance>(key, at->instance);
  const UlvMemoryBlockInstance* instances = instance != nullptr ? instance->GetInstance() : nullptr;
  if (instances == nullptr) return Fail(error, "reading the instance block back");
  for (uint64_t i = 0; i < instances->GetInstanceSize(); ++i) {
    const UlvInstanceData& record = *instances->GetInstanceAt(i);
    if (record.head.kind == 10003) placed.push_back({record.pathNumber, i, record.matrix});
  }

  at->assemblyTree = UlvAssemblyTree::AddNewInstanceToFile(key);
  at->permanentIds = UlvPermanentIdTable::AddNewInstanceToFile(key);
  UlvAssemblyTree* tree = at->assemblyTree != 0 ? BlockAt<UlvAssemblyTree>(key, at->assemblyTree) : nullptr;
  UlvMemoryBlockAssemblyTree* nodes = tree != nullptr ? tree->ModifyAssemblyTree() : nullptr;
  if (nodes == nullptr) return Fail(error, "the assembly-tree block");
  std::vector<CString> ids;
  auto addNode = [&](uint64_t parent, const char* name, const EMatrix4& matrix, const UlvMMBox& nodeBox) {
    UlvAssemblyTreeData& node = nodes->PushBackAssemblyTree();
    node = UlvAssemblyTreeData();
    node.head.kind = 10006;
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
  addNode(0, "sample", EMatrix4(), box);
  for (const Placed& p : placed) {
    const std::string name = "cube " + std::to_string(p.pathNumber);
    UlvAssemblyTreeData* node = addNode(kSampleRootNode, name.c_str(), p.matrix, SamplePlacedCubeBox(p.matrix));
    node->color.flags |= UlvColor::s_iRgbGiven;
    node->color.rgba = 0x808080FFu;
    node->geometryReference = p.pathNumber;
    node->thirdReference = p.index;
    if (&p == &placed.front()) node->blockPosition = at->pmi;
    nodes->GetAssemblyTreeAt(kSampleRootNode - 1).children.push_back(node->nodeIndex);
  }
  nodes->m_base.recordNum = static_cast<uint32_t>(nodes->GetAssemblyTreeSize());
  nodes->m_node.box = box;
  if (!tree->Inactivate(false)) return Fail(error, "storing the assembly-tree block");
  at->assemblyTree = tree->GetRawPosition();

  UlvPermanentIdTable* table = at->permanentIds != 0 ? BlockAt<UlvPermanentIdTable>(key, at->permanentIds) : nullptr;
  UlvMemoryBlockPermanentIdTable* list = table != nullptr ? table->ModifyPermanentIdTable() : nullptr;
  if (list == nullptr) return Fail(error, "the permanent-id table");
  list->m_vIds = ids;
  if (!table->Inactivate(false)) return Fail(error, "storing the permanent-id table");
  at->permanentIds = table->GetRawPosition();

  UlvModelNote* note = BlockAt<UlvModelNote>(key, at->note);
  UlvMemoryBlockModelNote* fields = note != nullptr ? note->ModifyModelNote() : nullptr;
  if (fields == nullptr) return Fail(error, "the model note");
  fields->m_iRootAssemblyTreePosition = at->assemblyTree;
  fields->m_iPermanentIdTablePosition = at->permanentIds;
  if (!note->Inactivate(false)) return Fail(error, "storing the model note");
  return true;
}

// The tree's nodes indented by parent: each root (parent 0 or naming no
// node) with the nodes below it, then any node a loop kept from them; every
// node once, whatever indices a file holds.
void DumpAssemblyTree(uint32_t key, uint64_t position, std::string* out) {
  if (position == 0) return;
  UlvAssemblyTree* block = BlockAt<UlvAssemblyTree>(key, position);
  const UlvMemoryBlockAssemblyTree* r = block != nullptr ? block->GetAssemblyTree() : nullptr;
  if (!AddBlockHead(out, "assembly tree", position, r)) return;
  const uint64_t count = r->GetAssemblyTreeSize();
  Add(out, ", %" PRIu64 " records, links %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", count, r->m_node.link[0],
      r->m_node.link[1], r->m_node.link[2]);
  std::map<uint64_t, uint64_t> byIndex;
  std::map<uint64_t, std::vector<uint64_t>> byParent;
  for (uint64_t i = 0; i < count; ++i) {
    const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
    if (d.head.kind == 10000) continue;
    byIndex.emplace(d.nodeIndex, i);
    byParent[d.parentIndex].push_back(i);
  }
  std::vector<bool> shown(count, false);
  auto showFrom = [&](uint64_t first) {
    std::vector<std::pair<uint64_t, int>> pending = {{first, 0}};
    while (!pending.empty()) {
      const auto [i, depth] = pending.back();
      pending.pop_back();
      if (shown[i]) continue;
      shown[i] = true;
      const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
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
      for (auto c = children->second.rbegin(); c != children->second.rend(); ++c) pending.push_back({*c, depth + 1});
    }
  };
  for (uint64_t i = 0; i < count; ++i) {
    const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
    if (d.head.kind != 10000 && (d.parentIndex == 0 || byIndex.count(d.parentIndex) == 0)) showFrom(i);
  }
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

  UlvFaceEdgeData* faceEdge = BlockAt<UlvFaceEdgeData>(key, at->faceEdge);
  UlvMemoryBlockFaceEdge* cube = faceEdge != nullptr ? faceEdge->ModifyFaceEdge() : nullptr;
  if (cube == nullptr) return Fail(error, "the face/edge block");
  cube->m_node.link[0] = at->brep;
  if (!faceEdge->Inactivate(false) || faceEdge->GetRawPosition() != at->faceEdge) {
    return Fail(error, "storing the face/edge block with its B-rep link");
  }
  return true;
}

void DumpBrep(uint32_t key, uint64_t position, std::string* out) {
  UlvBrepData* block = BlockAt<UlvBrepData>(key, position);
  const UlvMemoryBlockBrep* r = block != nullptr ? block->GetBrep() : nullptr;
  if (!AddBlockHead(out, "B-rep", position, r)) return;
  Add(out, ", block word %u, %" PRIu64 " records\n", r->m_iBlockWord, r->GetBrepSize());
  for (uint64_t i = 0; i < r->GetBrepSize(); ++i) {
    const UlvBrep& b = *r->GetBrepAt(i);
    if (b.head.kind == 10000) {
      Add(out, "  record %" PRIu64 ": free record of %u bytes\n", i, b.head.size);
      continue;
    }
    Add(out, "  record %" PRIu64 ": kind %u, id %" PRIu64 ", %zu geometry bytes, %s\n", i, b.head.kind, b.id,
        b.geometry.size(), b.IsValidBrep() ? "valid" : "not valid");
  }
}

// The B-rep blocks named by link 0 of the display blocks, each once.
void DumpBrepOfDisplays(uint32_t key, const std::set<uint64_t>& displays, std::string* out) {
  std::set<uint64_t> breps;
  for (uint64_t position : displays) {
    UlvFaceEdgeData* block = BlockAt<UlvFaceEdgeData>(key, position);
    const UlvMemoryBlockFaceEdge* r = block != nullptr ? block->GetFaceEdge() : nullptr;
    if (r != nullptr && r->m_node.link[0] != 0) breps.insert(r->m_node.link[0]);
  }
  for (uint64_t position : breps) DumpBrep(key, position, out);
}

// The root level and the container's time through the model access
// shortcuts.
void DumpShortcuts(const UlvOutOfCoreManagerKeyOwner& owner, std::string* out) {
  int32_t level = -1;
  const bool root = UlvGetTestRootInstance(&owner, 0.0f, &level) != nullptr;
  Add(out, "root instance %s, level %d; file time %s UTC, %s local\n", root ? "found" : "missing", level,
      UlvGetUlvFileLastWriteTime(&owner).GetString(), UlvGetUlvFileLastWriteTimeLocal(&owner).GetString());
}

}  // namespace

std::vector<uint8_t> SampleBrepCurveGeometry() {
  // Width code 3 (order 2, count 3 in one byte), only x varying: the
  // segment (0 0 0) to (1 0 0) through (0.5 0 0).
  std::vector<uint8_t> g = {0x03, 0x43, 0x01};
  for (double knot : {0.0, 0.0, 0.5, 1.0, 1.0}) AppendDouble(g, knot);
  for (double x : {0.0, 0.0, 0.0, 0.5, 1.0}) AppendDouble(g, x);  // the first point, then x alone
  return g;
}

std::vector<uint8_t> SampleBrepPlaneGeometry() {
  // The plane x = 0 of face 1, its normal pointing out of the cube.
  std::vector<uint8_t> g = {64, kSampleBrepAnalyticKind};
  for (double v : {0.0, 0.0, 0.0, -1.0, 0.0, 0.0}) AppendDouble(g, v);
  return g;
}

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
    const uint32_t a = k / 2, s = k % 2, u = (a + 1) % 3, v = (a + 2) % 3;
    UlvFaceDispPolygon* face = record->PushBackFace();
    *face = UlvFaceDispPolygon();
    face->kind = 10001;
    face->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
    face->color.rgba = 0x203040FFu + (k << 24);
    face->id = kSampleFirstFaceId + k;
    face->vertexNum = 4;
    face->triangleNum = 2;
    face->indexWidth = 1;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
      const int corner = s == 1 ? c : 3 - c;
      float p[3];
      p[a] = static_cast<float>(s);
      p[u] = corners[corner][0];
      p[v] = corners[corner][1];
      face->coords.insert(face->coords.end(), p, p + 3);
      float n[3] = {0, 0, 0};
      n[a] = s == 1 ? 1.0f : -1.0f;
      face->normals.insert(face->normals.end(), n, n + 3);
    }
    face->indices = {0, 1, 2, 0, 2, 3};
  }
  // The four edges along each axis, at the four corners of the other two.
  for (uint32_t k = 0; k < kSampleEdgeNum; ++k) {
    const uint32_t a = k / 4, u = (a + 1) % 3, v = (a + 2) % 3;
    UlvEdgeDispLine* edge = record->PushBackEdge();
    *edge = UlvEdgeDispLine();
    edge->kind = 10002;
    edge->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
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
  record->m_base.recordNum = kSampleFaceNum + kSampleEdgeNum;
}

EMatrix4 SampleInstanceMatrix(uint32_t k) {
  EMatrix4 matrix;
  double dx = kSampleInstanceSpacing * k;
  if (k == kSampleQuarterTurnInstance) {
    matrix.RotateZ(0.0, 1.0);  // (x, y) to (-y, x): the cube's x becomes [-1, 0]
    dx += 1.0;
  }
  matrix.Translate(EVector3(dx, 0.0, 0.0));
  return matrix;
}

UlvMMBox SamplePlacedCubeBox(const EMatrix4& matrix) {
  UlvMMBox box(nullptr);
  for (int i = 0; i < 8; ++i) {
    const ECoord3 corner = ECoord3((i & 4) ? 1.0 : 0.0, (i & 2) ? 1.0 : 0.0, (i & 1) ? 1.0 : 0.0) * matrix;
    box.Grow(static_cast<float>(corner.x), static_cast<float>(corner.y), static_cast<float>(corner.z));
  }
  return box;
}

CString SamplePermanentId(uint64_t node) {
  CString id;
  id.Format("PID-%llu", static_cast<unsigned long long>(node));
  return id;
}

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
  if (at.model != UlvModel::s_iModelBlockPosition || at.note == 0 || at.instance == 0 || at.faceEdge == 0) {
    return Fail(error, "the new blocks");
  }

  UlvFaceEdgeData* faceEdge = BlockAt<UlvFaceEdgeData>(key, at.faceEdge);
  UlvMemoryBlockFaceEdge* cube = faceEdge != nullptr ? faceEdge->ModifyFaceEdge() : nullptr;
  if (cube == nullptr) return Fail(error, "the face/edge block");
  FillUnitCube(cube);
  // A grown image moves to a new record: positions are taken after each
  // store, before anything names the block.
  if (!faceEdge->Inactivate(false)) return Fail(error, "storing the face/edge block");
  at.faceEdge = faceEdge->GetRawPosition();

  UlvMMBox box(nullptr);
  UlvInstance* instance = BlockAt<UlvInstance>(key, at.instance);
  UlvMemoryBlockInstance* instances = instance != nullptr ? instance->ModifyInstance() : nullptr;
  if (instances == nullptr) return Fail(error, "the instance block");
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
    level.firstPosition = at.faceEdge;
    level.elementKind = 10001;
    record.resolutionBlocks = {level};
    box.Grow(SamplePlacedCubeBox(record.matrix));
  }
  instances->m_base.recordNum = kSampleInstanceNum;
  instances->m_node.box = box;
  if (!instance->Inactivate(false)) return Fail(error, "storing the instance block");
  at.instance = instance->GetRawPosition();

  UlvModel* model = BlockAt<UlvModel>(key, at.model);
  UlvMemoryBlockModel* root = model != nullptr ? model->ModifyModel() : nullptr;
  if (root == nullptr) return Fail(error, "the model block");
  root->m_node.link[1] = at.instance;
  root->m_node.link[2] = at.note;
  root->m_node.box = box;
  if (!model->Inactivate(false)) return Fail(error, "storing the model block");
  if (!WriteSampleAssemblyTree(key, box, &at, error)) return false;
  if (!WriteSampleBrep(key, &at, error)) return false;
  if (positions != nullptr) *positions = at;
  return true;
}

bool DumpModel(const CString& path, const CString& textFile, std::string* out, std::string* error) {
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileReadOnly, 1, nullptr, 0);
  if (!owner.IsValidKey()) return Fail(error, "the container cannot be opened");
  const uint32_t key = owner.GetKey();
  std::map<uint64_t, bool> used;
  if (!UlvOutOfCoreManager::DumpBlockInfoForDebug(key, textFile, used)) return Fail(error, "the record dump");
  std::ifstream text(textFile.GetString(), std::ios::binary);
  out->append(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());

  UlvModel* model = BlockAt<UlvModel>(key, UlvModel::s_iModelBlockPosition);
  const UlvMemoryBlockModel* root = model != nullptr ? model->GetModel() : nullptr;
  if (root == nullptr) return Fail(error, "no model block at 264");
  Add(out, "model block at 264: links %" PRIu64 " %" PRIu64 " %" PRIu64 ", ", root->m_node.link[0],
      root->m_node.link[1], root->m_node.link[2]);
  AddBox(out, root->m_node.box);
  Add(out, ", model word %u\n", root->m_iModelWord);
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
  std::set<uint64_t> seen, displays;
  std::vector<uint64_t> pending;
  if (rootInstance != 0) pending.push_back(rootInstance);
  while (!pending.empty()) {
    const uint64_t position = pending.back();
    pending.pop_back();
    if (!seen.insert(position).second) continue;
    UlvInstance* block = BlockAt<UlvInstance>(key, position);
    const UlvMemoryBlockInstance* r = block != nullptr ? block->GetInstance() : nullptr;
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
      Add(out, "  instance %" PRIu64 ": path %u, colour %08x, translation (%g %g %g), class %08x", i, d.pathNumber,
          d.color.rgba, m[12], m[13], m[14], d.matrixClass);
      for (size_t level = 0; level < d.resolutionBlocks.size(); ++level) {
        const UlvOneResolutionBlock& b = d.resolutionBlocks[level];
        const uint64_t shown = b.firstPosition != 0 ? b.firstPosition : b.secondPosition;
        Add(out, ", level %zu: kind %u at %" PRIu64, level, b.elementKind, shown);
        if (b.elementKind == 10001 && shown != 0) displays.insert(shown);
      }
      Add(out, "\n");
    }
    for (int child = 1; child <= 2; ++child) {
      if (r->m_node.link[child] != 0) pending.push_back(r->m_node.link[child]);
    }
  }
  for (uint64_t position : displays) DumpFaceEdge(key, position, out);
  DumpBrepOfDisplays(key, displays, out);
  DumpAssemblyTree(key, treePosition, out);
  DumpPermanentIds(key, idPosition, out);
  DumpShortcuts(owner, out);
  return true;
}

}  // namespace ulv::test
