// One model of a frame: the level of detail, the walk of its two-child tree
// of instance blocks that culls, filters and collects the part instances,
// then the part drawing, the PMI, the assembly-tree thumbnails and the
// selection highlight; in a pick frame the walk tests the parts' elements
// at once and the nearest hit toggles the selection.
//
// The walk reads file data only through the bounded block readers and
// checks what it follows: every child link and the root must name instance
// blocks, every resolution position a display block; a block met twice in
// one walk (a loop, or a subtree shared by two parents) or a path deeper
// than s_iMaxInstanceDepth fails the walk, so a damaged tree can neither
// overflow the stack nor make the walk take time out of proportion to the
// blocks it holds.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "document/draw_object.h"
#include "document/draw_status.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/settings.h"
#include "document/view_interface.h"
#include "foundation/timer.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model_access.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/pmi.h"
#include "outofcore/poly_elem_data.h"
#include "render/auto_restore.h"
#include "render/frame_box.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"

namespace ulv {

namespace {

// Screen coordinates are clamped to this many pixels either way before an
// area is formed, and areas above the largest one stored are stored as it.
constexpr double kScreenClamp = 1e10;
constexpr double kLargestTruncatedArea = 1.6777216e9;

// Adds the milliseconds of its scope to a debug word.
class ScopedMilliseconds {
 public:
  explicit ScopedMilliseconds(uint32_t& word) : m_word(word), m_uStart(UlvGetTime()) {}
  ~ScopedMilliseconds() { m_word += UlvGetTime() - m_uStart; }
  ScopedMilliseconds(const ScopedMilliseconds&) = delete;
  ScopedMilliseconds& operator=(const ScopedMilliseconds&) = delete;

 private:
  uint32_t& m_word;
  uint32_t m_uStart;
};

// One instance record's draw of one node, kept until the node's records
// have all met their hooks.
struct WalkEntry {
  uint64_t blockPosition = 0;
  uint32_t flags = 0;
  UlvColor color;
  EFixedMatrix4 matrix;
  UlvParentInstancePathInfo path;
  uint64_t nodePosition = 0;
  uint32_t treeIndex = 0;
};

// The instance blocks one walk has entered, by object address: an
// open-addressing set over a table that stays allocated from walk to walk,
// so entering a block allocates nothing once the table has grown to the
// size of the models drawn.
class WalkedBlocks {
 public:
  void Clear() {
    if (m_uCount != 0) std::fill(m_vTable.begin(), m_vTable.end(), 0);
    m_uCount = 0;
  }
  // False when block was entered already.
  bool Insert(const void* block) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(block);
    if ((m_uCount + 1) * 2 > m_vTable.size()) Grow();
    const size_t mask = m_vTable.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (m_vTable[i] == key) return false;
      if (m_vTable[i] == 0) {
        m_vTable[i] = key;
        ++m_uCount;
        return true;
      }
    }
  }

 private:
  static size_t Hash(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<size_t>(key);
  }
  void Grow() {
    std::vector<uintptr_t> old(std::max<size_t>(64, m_vTable.size() * 2), 0);
    old.swap(m_vTable);
    const size_t mask = m_vTable.size() - 1;
    for (uintptr_t key : old) {
      if (key == 0) continue;
      size_t i = Hash(key) & mask;
      while (m_vTable[i] != 0) i = (i + 1) & mask;
      m_vTable[i] = key;
    }
  }

  std::vector<uintptr_t> m_vTable;  // 0: empty; a power of two long, at most half full
  size_t m_uCount = 0;
};

// The walk's process-wide scratch: one thread draws, and nothing of it
// lives past a walk.
WalkedBlocks& TheWalkedBlocks() {
  static WalkedBlocks* const blocks = new WalkedBlocks;
  return *blocks;
}
std::vector<WalkEntry>& TheWalkEntries() {
  static std::vector<WalkEntry>* const entries = new std::vector<WalkEntry>;
  return *entries;
}

// Truncates the walk's entries back to where a node's start when the node
// is done, however it ends.
class EntryScope {
 public:
  explicit EntryScope(std::vector<WalkEntry>& entries) : m_entries(entries), m_uFirst(entries.size()) {}
  ~EntryScope() { m_entries.resize(m_uFirst); }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

  size_t First() const { return m_uFirst; }

 private:
  std::vector<WalkEntry>& m_entries;
  size_t m_uFirst;
};

// The display block a resolution names: a face/edge or polygon-element
// block, else null.
UlvOutOfCoreTreeNode* DisplayBlockAt(uint32_t key, uint64_t position) {
  UlvOutOfCoreData* data = UlvOutOfCoreManager::GetOutOfCoreData(key, position);
  if (auto* faceEdge = dynamic_cast<UlvFaceEdgeData*>(data)) return faceEdge;
  return dynamic_cast<UlvPolyElemData*>(data);
}

// A screen coordinate clamped to the range the area is formed over; NaN
// counts as 0.
double ClampScreen(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -kScreenClamp, kScreenClamp);
}

// Runs one draw-object slot over the view's clones; true when the built-in
// step is to run.
template <class Call>
bool DrawObjectChain(UlvViewInterface* view, UlvDrawObject::UlvDrawObjectInfo& info, Call&& call) {
  return UlvCallHookChain(view->GetDrawObjects(), info, call);
}

}  // namespace

struct UlvOpenGLDraw::InstanceWalk {
  std::vector<ToBeDrawPartInstanceInfo>* parts = nullptr;  // null in a pick frame
  uint32_t key = 0;
  bool pick = false;
  UlvOpenGLDrawAssemblyTree* tree = nullptr;  // the model's, may be null
  bool showTree = false;                      // the tree's show mode is not 0
  bool treeShown = false;                     // the view shows the current tree
  bool defaultColor = false;                  // draw with the default colour
  uint32_t defaultFaceColor = 0;
  EFixedMatrix4 worldToClip;  // classified on first use, then for every part
  double halfWidth = 0.0;
  double halfHeight = 0.0;
  uint32_t depth = 1;  // blocks on the path, the current one included
  WalkedBlocks* walked = nullptr;
  std::vector<WalkEntry>* entries = nullptr;

  // The record of tree index is filtered out of the frame.
  bool IsHiddenByTree(uint32_t treeIndex) const {
    if (!showTree || treeIndex == 0) return false;
    const UlvOpenGLDrawAssemblyTree::UlvAssemblyTreeDispAttr* attribute = tree->GetAssemblyTreeDispAttr(treeIndex);
    if (attribute == nullptr) return false;
    if (attribute->m_uVisible == 0 && (pick || !treeShown)) return true;
    return treeShown && attribute->m_iRow < 0;
  }
};

std::vector<ToBeDrawPartInstanceInfo>& UlvOpenGLDraw::GetPartList() {
  static std::vector<ToBeDrawPartInstanceInfo>* const parts = new std::vector<ToBeDrawPartInstanceInfo>;
  return *parts;
}

int32_t UlvOpenGLDraw::UlvDrawModel(bool isCurrentTree, uint32_t levels[2], st_SeparateDrawPhase& phase,
                                    bool lastModel) {
  m_DrawInfo.ModelInitialize();
  m_OpenGLStatus.ModelInitialize(m_pView);
  {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    if (!DrawObjectChain(m_pView, info, [](UlvDrawObject* hook, auto& i) { hook->OnBeginDrawModel(i); })) {
      return info.GetLongResult();
    }
  }
  const bool pick = m_DrawInfo.m_bDrawPick;
  UlvOutOfCoreManagerKeyOwner* owner = m_DrawInfo.m_pKeyOwner;
  UlvViewStatus* status = m_pView->GetViewStatus();

  // The note gives the strip flag and the number of levels; a model whose
  // note does not load is skipped.
  m_DrawInfo.m_bStrip = false;
  UlvModelNote* note = UlvGetTestModelNote(owner);
  const UlvMemoryBlockModelNote* fields = note != nullptr && note->Activate(false) ? note->GetModelNote() : nullptr;
  if (fields == nullptr) return eDrawResultOk;
  m_DrawInfo.m_bStrip = fields->IsStripFlag();
  const uint32_t levelNum = fields->GetDrawLevelCount();

  // A part that cannot be drawn (a block missing or of another kind, an
  // element foreign to its block) fails the model as a failed walk does.
  if (!pick && phase.m_bSeparate && phase.m_bSecondPass) {
    bool drawn = false;
    {
      ScopedMilliseconds time(m_DebugInfo.m_uPartTime);
      std::vector<ToBeDrawPartInstanceInfo> none;
      drawn = DrawPartInstanceWithOccQuery(none, phase);
    }
    if (!drawn) return eDrawResultWalkFailed;
    DrawModelHighlight(true);
    return eDrawResultOk;
  }

  if (UlvOpenGLDrawAssemblyTree* tree = m_pView->GetOpenGLDrawAssemblyTree()) tree->PrepareForDraw();
  int32_t asked = 0;
  UlvInstance* root = UlvGetTestRootInstance(owner, m_DrawInfo.m_fPixelSize, &asked);
  if (root == nullptr) return eDrawResultOk;
  levels[0] = static_cast<uint32_t>(asked);
  uint32_t level = levels[0];
  if (!pick && !m_DrawInfo.m_bDrawOnIdle) level = UlvGetDarwLevel(m_pView, levelNum, level);
  levels[1] = level;
  m_DrawInfo.m_uLevel = level;
  m_DebugInfo.m_uLevel = level;
  SetDrawnRough(levels[1] != levels[0]);

  if (m_DrawInfo.m_Viewport.Width() < 1 || m_DrawInfo.m_Viewport.Height() < 1) return eDrawResultEmptyViewport;
  const UlvMemoryBlockInstance* rootRecord = root->GetInstance();
  if (rootRecord == nullptr || !UlvIsDrawableBox(rootRecord->m_node.box)) return eDrawResultOk;

  m_DebugInfo.m_fPixelSize = m_DrawInfo.m_fPixelSize;
  std::vector<ToBeDrawPartInstanceInfo>& parts = GetPartList();
  parts.clear();
  bool walked = false;
  {
    ScopedMilliseconds time(m_DebugInfo.m_uWalkTime);
    walked = DrawInstance(pick ? nullptr : &parts, root, false);
  }
  if (!walked && !pick) return eDrawResultWalkFailed;

  if (walked) {
    if (!pick) {
      bool drawn = false;
      {
        ScopedMilliseconds time(m_DebugInfo.m_uPartTime);
        drawn = DrawPartInstanceWithOccQuery(parts, phase);
      }
      if (!drawn) return eDrawResultWalkFailed;
      if (UlvIsDrawPmiMode(status)) {
        ScopedMilliseconds time(m_DebugInfo.m_uPmiTime);
        DrawPMI();
      }
      if (m_pView->IsCurTreeDisp() && m_DrawInfo.m_Viewport.Height() > 1 && IsHighSpecDraw() && isCurrentTree) {
        ScopedMilliseconds time(m_DebugInfo.m_uTreeThumbnailTime);
        UlvDrawObject::UlvDrawObjectInfo info(m_pView);
        if (DrawObjectChain(m_pView, info, [](UlvDrawObject* hook, auto& i) { hook->OnDrawTreeThumbnails(i); })) {
          DrawAsmTreeSmallView(parts);
        }
      }
    }
    // With several models the selection boxes are added in the second pass.
    DrawModelHighlight(!phase.m_bSeparate);
    if (!pick) return eDrawResultOk;
  }

  if (lastModel && !m_DrawInfo.m_bDrawSimpleSelection) {
    if (UlvSelectionManager* selection = m_pView->GetSelectionManager()) {
      const UlvSelectionBase hit = m_DrawInfo.m_PickResult.m_Selection;
      const bool hitSomething = m_DrawInfo.m_PickResult.m_dDepth < 2.0;
      // Twice for triangle sections and polylines, and for every hit under
      // the host's pick rule.
      const bool twice =
          m_DrawInfo.m_bPickRule || hit.m_uKind == eDataObjectTriSection || hit.m_uKind == eDataObjectPolyline;
      if (hitSomething) {
        selection->ToggleSelection(hit);
        if (twice) selection->ToggleSelection(hit);
      } else if (m_DrawInfo.m_bPickRule && selection->GetNumSelected() > 0) {
        selection->DeleteAllSelection();
      }
    }
  }
  m_pView->UlvInvalidate();
  m_DebugInfo.m_uNodeCount = 0;
  m_DebugInfo.m_uQueryCount = 0;
  m_DebugInfo.m_uHiddenCount = 0;
  return eDrawResultOk;
}

void UlvOpenGLDraw::DrawModelHighlight(bool addBoxes) {
  UlvViewStatus* status = m_pView->GetViewStatus();
  const float pixelSize = m_DrawInfo.m_fPixelSize;
  UlvDrawInfo::HighlightList& tree = m_DrawInfo.m_listModelTreeHighlight;
  UlvDrawInfo::HighlightList& simple = m_DrawInfo.m_listModelSimpleHighlight;
  AddMMBox(tree, addBoxes);
  if (UlvIsDrawSelectedSharedInstanceMode(status)) AddSharedInstanceMMBox(tree);
  // What is drawn is kept for the overlay's glitter: the tree selection of
  // the last model that had one, the simple selections of every model.
  if (UlvIsDrawTreeSelection(status)) {
    {
      ScopedMilliseconds time(m_DebugInfo.m_uHighlightTime);
      DrawSelected(pixelSize, tree, false, 1.0f);
    }
    if (!tree.empty()) tree.swap(m_DrawInfo.m_listKeptTreeHighlight);
    tree.clear();
  }
  if (UlvIsDrawSimpleSelection(status)) {
    {
      ScopedMilliseconds time(m_DebugInfo.m_uHighlightTime);
      DrawSelected(pixelSize, simple, false, 1.0f);
    }
    for (const st_SelectedFaceEdge& record : simple) m_DrawInfo.m_listKeptSimpleHighlight.push_front(record);
    simple.clear();
  }
}

// ---- The instance walk

bool UlvOpenGLDraw::DrawInstance(std::vector<ToBeDrawPartInstanceInfo>* parts, UlvInstance* node,
                                 bool parentAllInside) {
  InstanceWalk walk;
  walk.parts = parts;
  walk.key = m_DrawInfo.m_pKeyOwner != nullptr ? m_DrawInfo.m_pKeyOwner->GetKey() : 0;
  walk.pick = m_DrawInfo.m_bDrawPick;
  walk.tree = m_pView->GetOpenGLDrawAssemblyTree();
  if (walk.tree != nullptr) {
    const UlvViewInterface* treeView = walk.tree->GetView();
    walk.showTree = UlvGetShowAsmTreeMode(treeView != nullptr ? treeView->GetViewStatus() : nullptr) != 0;
  }
  walk.treeShown = m_pView->IsCurTreeDisp();
  walk.defaultColor = m_DrawInfo.m_Settings.m_bDrawWithDefaultColor;
  walk.defaultFaceColor = m_DrawInfo.m_Settings.m_uDefaultFaceColor;
  walk.worldToClip = EFixedMatrix4(m_pView->UlvGetModelviewProjectionMatrix());
  walk.halfWidth = m_DrawInfo.m_Viewport.Width() / 2.0;
  walk.halfHeight = m_DrawInfo.m_Viewport.Height() / 2.0;
  walk.walked = &TheWalkedBlocks();
  walk.entries = &TheWalkEntries();
  walk.walked->Clear();
  walk.entries->clear();
  if (node != nullptr) walk.walked->Insert(node);
  return DrawInstanceNode(walk, node, parentAllInside);
}

bool UlvOpenGLDraw::DrawInstanceNode(InstanceWalk& walk, UlvInstance* node, bool parentAllInside) {
  if (node == nullptr) return false;
  ++m_DebugInfo.m_uNodeCount;
  const UlvMMBoxCorner& corners = *node->GetMMBCorner();
  if (!UlvIsDrawableBox(corners.v)) return true;
  bool allInside = parentAllInside;
  bool culled = false;
  if (!allInside && IsAllOutForInstance(corners.v, &allInside)) {
    // A pick still walks the children: a box test is only a pre-test.
    if (!walk.pick) return true;
    culled = true;
  }
  if (!node->Activate(false)) return false;
  const UlvMemoryBlockInstance* record = node->GetInstance();
  if (record == nullptr) return false;
  {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    if (!DrawObjectChain(m_pView, info, [](UlvDrawObject* hook, auto& i) { hook->OnBeginDrawInstanceNode(i); })) {
      return info.GetBoolResult();
    }
  }

  EntryScope entries(*walk.entries);
  const uint64_t nodePosition = node->GetPosition();
  const uint32_t level = m_DrawInfo.m_uLevel;
  const uint64_t count = record->GetInstanceSize();
  for (uint64_t j = 0; j < count; ++j) {
    const UlvInstanceData& instance = *record->GetInstanceAt(j);
    if (instance.head.kind != eDataObjectInstance) continue;  // a free record
    UlvParentInstancePathInfo path;
    path.m_u64PathValue = instance.pathNumber;
    path.m_uIndex = static_cast<uint32_t>(j);
    const uint32_t treeIndex = walk.tree != nullptr ? walk.tree->GetAssemblyTreeDataIndex(path) : 0;
    if (walk.IsHiddenByTree(treeIndex)) continue;
    {
      UlvDrawObject::UlvDrawObjectInfo info(m_pView);
      if (!DrawObjectChain(m_pView, info, [&](UlvDrawObject* hook, auto& i) {
            hook->OnDrawInstanceRecord(i, instance, treeIndex);
          })) {
        continue;
      }
    }
    if (level >= instance.resolutionBlocks.size()) return false;
    const UlvOneResolutionBlock& resolution = instance.resolutionBlocks[level];
    const uint64_t block = resolution.firstPosition != 0 ? resolution.firstPosition : resolution.secondPosition;
    if (block != 0 && !culled) {
      WalkEntry entry;
      entry.blockPosition = block;
      entry.flags = instance.flags;
      entry.color = instance.color;
      entry.matrix = GetCurrentInstancePathMatrix(treeIndex, instance);
      entry.path = path;
      entry.nodePosition = nodePosition;
      entry.treeIndex = treeIndex;
      if (walk.defaultColor) {
        entry.color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
        entry.color.rgba = walk.defaultFaceColor;
      }
      if (IsDrawInstance(treeIndex)) walk.entries->push_back(entry);
    }
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    if (!DrawObjectChain(m_pView, info, [&](UlvDrawObject* hook, auto& i) {
          hook->OnEndDrawInstanceRecord(i, instance, path, nodePosition);
        })) {
      return info.GetBoolResult();
    }
  }

  // Nearer child first. The record goes with the next block activated, so
  // the links are read now.
  uint64_t children[2] = {record->m_node.link[1], record->m_node.link[2]};
  if (GetChildOrder(static_cast<int32_t>(record->m_node.splitAxis)) == 1) std::swap(children[0], children[1]);
  {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    if (!DrawObjectChain(m_pView, info, [](UlvDrawObject* hook, auto& i) { hook->OnEndDrawInstanceNode(i); })) {
      return info.GetBoolResult();
    }
  }
  for (size_t i = entries.First(); i < walk.entries->size(); ++i) {
    if (!DrawWalkEntry(walk, i, allInside)) return false;
  }
  for (uint64_t position : children) {
    if (position == 0) continue;
    auto* child = dynamic_cast<UlvInstance*>(UlvOutOfCoreManager::GetOutOfCoreData(walk.key, position));
    if (child == nullptr || walk.depth >= s_iMaxInstanceDepth || !walk.walked->Insert(child)) return false;
    ++walk.depth;
    const bool ok = DrawInstanceNode(walk, child, allInside);
    --walk.depth;
    if (!ok) return false;
  }
  return true;
}

bool UlvOpenGLDraw::DrawWalkEntry(InstanceWalk& walk, size_t index, bool allInside) {
  const WalkEntry& entry = (*walk.entries)[index];
  UlvOutOfCoreTreeNode* block = DisplayBlockAt(walk.key, entry.blockPosition);
  if (block == nullptr) return false;
  // The default face colour under the record's given parts.
  uint32_t color = walk.defaultFaceColor;
  if ((entry.color.flags & UlvColor::s_iRgbGiven) != 0) color = (color & 0xFFu) | (entry.color.rgba & ~0xFFu);
  if ((entry.color.flags & UlvColor::s_iAlphaGiven) != 0) color = (color & ~0xFFu) | (entry.color.rgba & 0xFFu);

  if (walk.pick) {
    ToBeDrawPartInstanceInfo& part = m_DrawInfo.m_CurrentPart;
    part.m_u64BlockPosition = block->GetPosition();
    part.m_uFlags = entry.flags;
    part.m_Matrix = entry.matrix;
    part.m_PathInfo = entry.path;
    part.m_u64NodePosition = entry.nodePosition;
    part.m_uColor = color;
    part.m_bAllInside = allInside;
    return DrawFaceEdge(block, allInside);
  }

  const UlvMMBoxCorner* box = block->GetMMBCorner();
  if (!UlvIsDrawableBox(box->v)) return true;
  UlvMMBoxCorner world;
  entry.matrix.MultMatrix(box, &world);
  // A matrix with NaN places the part nowhere.
  if (UlvHasNaNCorner(world.v)) return true;

  ToBeDrawPartInstanceInfo& part = walk.parts->emplace_back();
  part.m_u64BlockPosition = block->GetPosition();
  part.m_PathInfo = entry.path;
  part.m_u64NodePosition = entry.nodePosition;
  part.m_bAllInside = allInside;
  part.m_uFlags = entry.flags;
  part.m_uColor = color;
  std::copy(&world.v[0][0], &world.v[0][0] + 24, &part.m_afCorner[0][0]);
  part.m_Matrix = entry.matrix;
  part.m_bVisible = true;
  part.m_iTreeRow = -1;
  part.m_uAlpha = ToBeDrawPartInstanceInfo::s_iAlphaNotForced;
  part.m_bHasTransparent = block->GetTransParentDataStatus() != 2;

  // The screen rectangle of the world corners, y down from the centre.
  double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
  for (int i = 0; i < 8; ++i) {
    const ECoord3 ndc = ECoord3(world.v[i][0], world.v[i][1], world.v[i][2]) * walk.worldToClip;
    const double x = ClampScreen(ndc.x * walk.halfWidth);
    const double y = ClampScreen(-ndc.y * walk.halfHeight);
    if (i == 0 || x < left) left = x;
    if (i == 0 || x > right) right = x;
    if (i == 0 || y < top) top = y;
    if (i == 0 || y > bottom) bottom = y;
  }
  const double area = (right - left) * (bottom - top);
  part.m_iScreenArea = area > kLargestTruncatedArea ? ToBeDrawPartInstanceInfo::s_iMaxScreenArea
                                                     : static_cast<int32_t>(area);

  if (walk.showTree && entry.treeIndex != 0) {
    if (const auto* attribute = walk.tree->GetAssemblyTreeDispAttr(entry.treeIndex)) {
      part.m_bVisible = attribute->m_uVisible != 0;
      part.m_iTreeRow = attribute->m_iRow;
      part.m_uAlpha = attribute->m_uAlpha;
    }
  }
  if (walk.defaultColor) {
    const uint32_t alpha = walk.defaultFaceColor & 0xFFu;
    part.m_bHasTransparent = alpha != 255;
    part.m_uAlpha = alpha;
    part.m_uColor = walk.defaultFaceColor & ~0xFFu;
  }
  return true;
}

// ---- PMI and thumbnails

void UlvOpenGLDraw::DrawPMI() {
  UlvOpenGLDrawAssemblyTree* tree = m_pView->GetOpenGLDrawAssemblyTree();
  if (tree == nullptr || m_DrawInfo.m_pKeyOwner == nullptr) return;
  std::vector<std::pair<uint64_t, EMatrix4>> visible;
  tree->GetVisiblePmiPosition(visible);
  if (visible.empty()) return;
  const bool thumbnail = m_DrawInfo.IsDrawTreeThumbnail();
  m_OpenGLStatus.SetColor(m_DrawInfo.m_Settings.m_PMIColor, thumbnail);
  UlvAutoRestore_Light light(m_OpenGLStatus, false);
  UlvAutoRestore_VertexArray vertices(m_OpenGLStatus, true);
  const uint32_t key = m_DrawInfo.m_pKeyOwner->GetKey();
  for (const auto& [position, matrix] : visible) {
    UlvAutoRestore_PushModelViewMatrix push(m_OpenGLStatus, EFixedMatrix4(matrix));
    auto* block = dynamic_cast<UlvPMI*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
    if (block == nullptr) return;
    const UlvMemoryBlockPMI* record = block->GetPMI();
    if (record == nullptr) continue;
    for (uint64_t i = 0; i < record->GetPMIDataSize(); ++i) {
      const UlvPMIData& pmi = record->GetPMIDataAt(i);
      if (pmi.head.kind != eDataObjectPMI) continue;  // a free record
      if (pmi.ArePointCountsHeld()) {
        const float* run = pmi.points.data();
        for (uint32_t points : pmi.pointCounts) {
          glVertexPointer(3, GL_FLOAT, 0, run);
          glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(points));
          run += 3 * static_cast<size_t>(points);
        }
      }
      for (const UlvPMIText& text : pmi.texts) {
        m_OpenGLStatus.SetColor((uint32_t{text.rgb[0]} << 24) | (uint32_t{text.rgb[1]} << 16) |
                                    (uint32_t{text.rgb[2]} << 8) | 0xFFu,
                                thumbnail);
        if (!text.lines.empty()) DrawStringBitmap(text.lines, text.anchor, text.fontSize, true);
        m_OpenGLStatus.SetColor(1.0f, 1.0f, 1.0f, 1.0f, thumbnail);
      }
    }
  }
}

void UlvOpenGLDraw::DrawAsmTreeSmallView(std::vector<ToBeDrawPartInstanceInfo>& parts) {
  UlvOpenGLDrawAssemblyTree* tree = m_pView->GetOpenGLDrawAssemblyTree();
  if (tree == nullptr) return;
  const CRect viewport = m_DrawInfo.m_Viewport;
  const float aspect = static_cast<float>(viewport.Width()) / static_cast<float>(viewport.Height());
  const uint32_t rows = tree->GetCurNodeNum();
  // The thumbnail's frame, in its own pixels.
  auto quad = [](float w, float h) {
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, h, 1.0f);
    glVertex3f(w, h, 1.0f);
    glVertex3f(w, 0.0f, 1.0f);
    glEnd();
  };
  for (uint32_t i = 0; i < rows; ++i) {
    float rect[4] = {0.0f, 0.0f, 100.0f, 100.0f};
    if (!tree->GetViewport(i, aspect, rect)) continue;
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    m_DrawInfo.m_iTreeThumbnail = static_cast<int32_t>(i);
    m_DrawInfo.m_Viewport = CRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
    UlvAutoRestore_SetViewport thumbnailViewport(m_OpenGLStatus, static_cast<int32_t>(x),
                                                 static_cast<int32_t>(viewport.Height() - y),
                                                 static_cast<int32_t>(w), static_cast<int32_t>(h));
    st_SeparateDrawPhase phase;
    DrawPartInstanceWithOccQuery(parts, phase);

    m_OpenGLStatus.SetColor(m_DrawInfo.m_Settings.m_AsmTreeThumbnailProtectorColor, false);
    UlvAutoRestore_Light light(m_OpenGLStatus, false);
    UlvAutoRestore_ScreenMode screen(m_OpenGLStatus);
    quad(w, h);
    // Marks the thumbnail in the stencil, so nothing later in the frame
    // covers it.
    m_OpenGLStatus.EnableStencilTest(true);
    m_OpenGLStatus.SetStencilMode(1);
    {
      UlvAutoRestore_SetColorMask colorMask(m_OpenGLStatus, false);
      UlvAutoRestore_SetDepthMask depthMask(m_OpenGLStatus, false);
      quad(w, h);
    }
    m_OpenGLStatus.SetStencilMode(0);
  }
  m_DrawInfo.m_iTreeThumbnail = -1;
  m_DrawInfo.m_Viewport = m_pView->UlvGetViewportRect();
}

}  // namespace ulv
