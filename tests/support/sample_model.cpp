#include "tests/support/sample_model.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "foundation/matrix4.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"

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

}  // namespace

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
    const double dx = kSampleInstanceSpacing * k;
    record.matrix = EMatrix4();
    record.matrix.Translate(EVector3(dx, 0.0, 0.0));
    record.matrixClass = 0;  // computed when the block is stored
    UlvOneResolutionBlock level;
    level.firstPosition = at.faceEdge;
    level.elementKind = 10001;
    record.resolutionBlocks = {level};
    box.Grow(static_cast<float>(dx), 0.0f, 0.0f);
    box.Grow(static_cast<float>(dx + 1.0), 1.0f, 1.0f);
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
  if (positions != nullptr) *positions = at;
  return true;
}

bool DumpModel(const CString& path, const CString& textFile, std::string* out, std::string* error) {
  return DumpModelImage(path, nullptr, 0, textFile, out, error);
}

bool DumpModelImage(const CString& name, void* image, uint64_t size, const CString& textFile, std::string* out,
                    std::string* error) {
  UlvOutOfCoreManagerKeyOwner owner =
      UlvOutOfCoreManager::GetEmptyManagerKey(name, eOutOfCoreFileReadOnly, 1, image, size);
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
  return true;
}

}  // namespace ulv::test
