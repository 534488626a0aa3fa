// Face and edge drawing: one part instance's display block and the blocks
// of its two-child subdivision, element by element from the decoded block's
// client-side arrays (or, in a pick frame, tested on the CPU), with the
// colour set-up that merges element and instance colours, the pass filter
// that separates opaque from transparent elements, and the stipples of
// obscured parts.
//
// State: everything DrawFaceEdge changes goes through the state cache and
// its guards and is undone per block (stipples, culling, client arrays,
// lighting, the pushed matrix, the polygon mode of section wireframes);
// what stays is the current and material colour (the part's colour, alpha
// 1, after faces and sections), the debug counters, the pick results and
// the appended highlight records.
#include "render/face_edge_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "document/data_space.h"
#include "document/draw_object.h"
#include "document/draw_status.h"
#include "document/selection_manager.h"
#include "document/view_interface.h"
#include "foundation/corruption.h"
#include "outofcore/block_type.h"
#include "outofcore/display_element_list.h"
#include "outofcore/memory_block_face_edge.h"
#include "outofcore/memory_block_poly_elem.h"
#include "outofcore/out_of_core_manager.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "render/pick.h"
#include "render/selection_highlight.h"

namespace ulv {

namespace {

constexpr uint32_t kFaceEdgeBlockType = 1;
constexpr uint32_t kPolyElemBlockType = 8;
constexpr uint32_t kAlphaMask = 0xFFu;
constexpr uint32_t kRgbMask = 0xFFFFFF00u;
constexpr uint32_t kOpaque = 255;
// Instance record flag: back faces may be culled.
constexpr uint32_t kCullBackFlag = 1;
// Shape flags of a face whose first triangle repeats an index.
constexpr uint32_t kDegenerateShape = UlvFaceDispPolygon::s_iTwoCornersEqual | UlvFaceDispPolygon::s_iAllCornersEqual;

uint32_t WithAlpha(uint32_t rgb, uint32_t alpha) { return (rgb & kRgbMask) | (alpha & kAlphaMask); }

bool IsLineKind(uint32_t kind) { return kind == eDataObjectEdge || kind == eDataObjectPolyline; }

bool ReportTree(const char* reason) { return UlvReportCorruption("display block tree", reason); }

// The view's draw-object chain (Hook chain protocol): true when the built-in
// step is to run, also without a view or draw objects; otherwise info holds
// the stopping hook's result.
template <class Call>
bool CallDrawObjects(UlvViewInterface* view, UlvDrawObject::UlvDrawObjectInfo& info, Call&& call) {
  if (view == nullptr || view->GetDrawObjects().empty()) return true;
  return UlvCallHookChain(view->GetDrawObjects(), info, call);
}

// The segments of a line of n points.
uint32_t SegmentsOf(uint32_t n) { return n > 0 ? n - 1 : 0; }

// The triangles a strip tail draws: those of a tail of three indices or
// more (shorter tails draw nothing).
uint32_t StripTriangles(uint64_t indexCount, uint32_t triangles) {
  const uint64_t listed = 3ull * triangles;
  return indexCount >= listed + 3 ? static_cast<uint32_t>(indexCount - listed - 2) : 0;
}

// Calls visit(element, index) for every element of list that is not free;
// false, as soon as one is met, for an element of a kind other than kind.
template <class Element, class Visit>
bool VisitElements(const UlvDisplayElementList<Element>& list, uint32_t kind, Visit&& visit) {
  const uint64_t n = list.GetSize();
  for (uint64_t i = 0; i < n; ++i) {
    const Element& element = *list.GetAt(i);
    if (element.kind == eDataObjectFree) continue;
    if (element.kind != kind) return false;
    visit(element, i);
  }
  return true;
}

}  // namespace

// What DrawFaceEdge decides once per part (the blocks of one part share its
// selection state, its tree record and its instance colour), and the steps
// of one block.
struct UlvOpenGLDraw::FaceEdgeWalk {
  // A child block still to visit.
  struct Pending {
    uint64_t position;
    uint32_t depth;  // 1 for the part's own block
    bool allInside;
  };
  // What a drawn block hands on to its children.
  struct Children {
    uint32_t count = 0;
    uint64_t position[2] = {0, 0};  // in visit order
    bool allInside = false;
  };

  explicit FaceEdgeWalk(UlvOpenGLDraw& drawer);

  // Steps of one block; false fails the part.
  bool DrawBlock(UlvOutOfCoreTreeNode* node, bool allInside, Children* children);
  // The first list (faces or triangle sections): false for a foreign kind.
  template <class Record>
  bool DrawFirstList(const Record& record);
  // Section wireframes (polygon-element blocks, derived drawers).
  bool DrawSectionWireframes(const UlvMemoryBlockPolyElem& record);
  // The second list (edges or polylines).
  template <class Record>
  bool DrawSecondList(const Record& record, bool lines);
  // Back-face culling for the first list.
  bool CullsBackFaces(bool viewPointCounts) const;
  // The colour both line lists start from; sets it as the current colour
  // when the elements' own edge colours are used.
  uint32_t StartLineColor();
  // One element from colour c: its colour set-up (last: the colour set
  // last), its drawing unless the set-up skips it, and its highlight.
  template <class Element>
  void DrawElement(const Element& element, uint32_t kind, uint32_t c, uint32_t& last);
  // The pick test of one element (index: its place in its list) and the
  // keeping of its hit.
  template <class Element>
  void PickElement(const Element& element, uint32_t kind, uint64_t index);
  // The highlight records of a drawn element that is selected (as a
  // selection of the view's manager, a simple selection or an element the
  // host gave a style); wireframe: a section drawn as lines.
  template <class Element>
  void CaptureHighlight(const Element& element, uint32_t kind, bool wireframe = false) {
    if (treeHighlight || simpleHighlight) CaptureHighlightImpl(element, kind, wireframe);
  }
  template <class Element>
  void CaptureHighlightImpl(const Element& element, uint32_t kind, bool wireframe);
  // Appends element's record to list; a simple-selection record carries
  // the element's attribute data.
  template <class Element>
  void AppendHighlight(UlvDrawInfo::HighlightList& list, const Element& element, uint32_t style, bool simple,
                       bool wireframe);

  UlvOpenGLDraw& d;
  UlvOpenGLStatus& status;
  const UlvDrawStatus& settings;
  const bool thumbnail;
  const bool pick;
  bool hasSelection = false;
  bool obscured = false;
  // An obscured part is not picked while operations are restricted to the
  // current assembly.
  bool pickable = true;
  // Which highlight lookups can find anything in this part.
  bool treeHighlight = false;
  bool simpleHighlight = false;
  UlvSelectionManager* manager = nullptr;
  UlvModelStatus* overlayModel = nullptr;
  uint32_t treeRecordId = 0;
  UlvInstColorInfo color;
  // The block being drawn: its position, and in a pick frame its pick
  // record.
  uint64_t blockPosition = 0;
  st_PickCheckInfo check;
};

UlvOpenGLDraw::FaceEdgeWalk::FaceEdgeWalk(UlvOpenGLDraw& drawer)
    : d(drawer),
      status(drawer.m_OpenGLStatus),
      settings(drawer.m_DrawInfo.m_Settings),
      thumbnail(drawer.m_DrawInfo.IsDrawTreeThumbnail()),
      pick(drawer.m_DrawInfo.m_bDrawPick) {
  const UlvParentInstancePathInfo& path = d.m_DrawInfo.m_CurrentPart.m_PathInfo;
  UlvOpenGLDrawAssemblyTree* overlay = d.m_pView != nullptr ? d.m_pView->GetOpenGLDrawAssemblyTree() : nullptr;
  manager = d.m_pView != nullptr ? d.m_pView->GetSelectionManager() : nullptr;
  overlayModel = overlay != nullptr ? overlay->GetModelStatus() : nullptr;
  hasSelection = manager != nullptr && manager->GetNumSelected() != 0;
  obscured = d.IsObscuredInstance(path);
  pickable = !obscured || !settings.m_bRestrictOperationToCurrentAssemblyMode;
  if (!pick && !thumbnail) {
    treeHighlight = settings.m_bDrawTreeSelection && hasSelection;
    simpleHighlight = settings.m_bDrawSimpleSelection &&
                      (!UlvDataSpace::GetSimpleSelectionManager().GetSelection().empty() ||
                       !d.m_DrawInfo.m_setHighlightStyle.empty());
  }

  // The part's tree record, looked up before any block of the part is
  // activated: building the overlay may load the model's tree block.
  const uint32_t attributeIndex = overlay != nullptr ? overlay->GetAssemblyTreeDataIndex(path) : 0;
  UlvOpenGLDrawAssemblyTree* tree =
      overlay != nullptr && d.m_DrawInfo.m_pModel != nullptr ? overlay->GetTreeOfModel(d.m_DrawInfo.m_pModel) : nullptr;
  const uint32_t recordIndex = tree == overlay ? attributeIndex : tree != nullptr ? tree->GetAssemblyTreeDataIndex(path) : 0;
  if (recordIndex != 0) {
    if (const UlvAssemblyTreeData* record = tree->GetAssemblyTreeData(recordIndex)) treeRecordId = record->id;
  }

  color.m_bPriority = settings.m_iColorPriority > 1;
  if (settings.m_bDrawWithDefaultColor) {
    color.m_bPriority = true;
    color.m_bHasColor = true;
    color.m_uColor = settings.m_uDefaultFaceColor & kRgbMask;
    color.m_bHasAlpha = true;
    color.m_uAlpha = settings.m_uDefaultFaceColor & kAlphaMask;
  } else if (const auto* attribute = overlay != nullptr ? overlay->GetAssemblyTreeDispAttr(attributeIndex) : nullptr) {
    if (attribute->m_uHasColor == 1) {
      color.m_bHasColor = true;
      color.m_uColor = attribute->m_uColor & kRgbMask;
    }
    if (attribute->m_uAlpha <= kOpaque) {
      color.m_bHasAlpha = true;
      color.m_uAlpha = attribute->m_uAlpha;
    }
  }
}

bool UlvOpenGLDraw::FaceEdgeWalk::CullsBackFaces(bool viewPointCounts) const {
  if ((d.m_DrawInfo.m_CurrentPart.m_uFlags & kCullBackFlag) == 0) return false;
  if (color.m_bPriority && color.m_bHasAlpha && color.m_uAlpha < kOpaque) return false;
  if (status.IsAtLeastOneClipPlaneEnable()) return false;
  return !(viewPointCounts && status.IsViewPointInMMBox());
}

uint32_t UlvOpenGLDraw::FaceEdgeWalk::StartLineColor() {
  if (!d.m_bUseEdgeOriginalColor) return 0;
  const uint32_t last = WithAlpha(color.m_uColor, color.m_uAlpha);
  status.SetColor(last, thumbnail);
  return last;
}

template <class Element>
void UlvOpenGLDraw::FaceEdgeWalk::DrawElement(const Element& element, uint32_t kind, uint32_t c, uint32_t& last) {
  if (d.SetupColor(c, last, kind, element.id, color, element.color)) return;
  if constexpr (std::is_same_v<Element, UlvMTriSection>) {
    d.DrawMTriSection(element, treeRecordId, element.id);
  } else if constexpr (std::is_same_v<Element, UlvFaceDispPolygon>) {
    d.DrawFace(element, treeRecordId, element.id);
  } else if constexpr (std::is_same_v<Element, UlvPolyline>) {
    d.DrawPolyline(element, treeRecordId, element.id);
  } else {
    static_assert(std::is_same_v<Element, UlvEdgeDispLine>);
    d.DrawEdge(element, treeRecordId, element.id);
  }
  CaptureHighlight(element, kind);
}

template <class Element>
void UlvOpenGLDraw::FaceEdgeWalk::PickElement(const Element& element, uint32_t kind, uint64_t index) {
  if (!pickable) return;
  // A perspective face or section test leaves the point as it is given.
  double point[3] = {0.0, 0.0, 0.0};
  uint64_t triangle = 0;
  bool hit = false;
  if constexpr (std::is_same_v<Element, UlvMTriSection>) {
    hit = d.IsMTriSectionPicked(element, check, point, triangle);
  } else if constexpr (std::is_same_v<Element, UlvFaceDispPolygon>) {
    hit = d.IsFacePicked(element, check, point);
  } else if constexpr (std::is_same_v<Element, UlvPolyline>) {
    hit = d.IsPolylinePicked(element, check, point);
  } else {
    static_assert(std::is_same_v<Element, UlvEdgeDispLine>);
    hit = d.IsEdgePicked(element, check, point);
  }
  if (hit) d.KeepPickResult(check, kind, element.id, blockPosition, treeRecordId, point, index, triangle);
}

template <class Element>
void UlvOpenGLDraw::FaceEdgeWalk::CaptureHighlightImpl(const Element& element, uint32_t kind, bool wireframe) {
  UlvDrawInfo& info = d.m_DrawInfo;
  if (treeHighlight &&
      manager->GetSelectedElement(overlayModel, info.m_CurrentPart.m_PathInfo, kind, element.id) != nullptr) {
    AppendHighlight(info.m_listModelTreeHighlight, element, 0, false, wireframe);
  }
  if (!simpleHighlight) return;
  UlvViewStatus* view = d.m_pView != nullptr ? d.m_pView->GetViewStatus() : nullptr;
  if (UlvDataSpace::GetSimpleSelectionManager().GetSelectedElement(view, info.m_pModel, treeRecordId, kind,
                                                                   element.id) != nullptr) {
    AppendHighlight(info.m_listModelSimpleHighlight, element, 0, true, wireframe);
    return;
  }
  st_HighlightStyle key;
  key.m_uTreeRecordId = treeRecordId;
  key.m_uKind = kind;
  key.m_u64Id = element.id;
  const auto styled = info.m_setHighlightStyle.find(key);
  if (styled != info.m_setHighlightStyle.end()) {
    AppendHighlight(info.m_listModelSimpleHighlight, element, styled->m_uStyle, true, wireframe);
  }
}

template <class Element>
void UlvOpenGLDraw::FaceEdgeWalk::AppendHighlight(UlvDrawInfo::HighlightList& list, const Element& element,
                                                  uint32_t style, bool simple, bool wireframe) {
  const EFixedMatrix4& matrix = d.m_DrawInfo.m_CurrentPart.m_Matrix;
  const UlvAdditionalData* attributes = simple ? &element.attributes : nullptr;
  st_SelectedFaceEdge& record = list.emplace_back();
  if constexpr (std::is_base_of_v<UlvFaceDispPolygon, Element>) {
    if (wireframe) {
      UlvSetSelectedWireframe(record, matrix, element, style, attributes);
    } else {
      const bool face = std::is_same_v<Element, UlvFaceDispPolygon>;
      UlvSetSelectedFace(record, matrix, element, face ? element.shapeFlags : 0, style, attributes);
    }
  } else {
    UlvSetSelectedLine(record, matrix, element, style, attributes);
  }
}

template <class Record>
bool UlvOpenGLDraw::FaceEdgeWalk::DrawFirstList(const Record& record) {
  constexpr bool kSections = std::is_same_v<Record, UlvMemoryBlockPolyElem>;
  constexpr uint32_t kKind = kSections ? eDataObjectTriSection : eDataObjectFace;
  UlvAutoRestore_VertexArray vertices(status, true);
  UlvAutoRestore_NormalArray normals(status, true);
  UlvAutoRestore_CullFace cull(status, CullsBackFaces(!kSections));
  uint32_t last = WithAlpha(color.m_uColor, color.m_uAlpha);
  status.SetMaterialColor(color.m_uColor, thumbnail, color.m_uAlpha);
  UlvDrawDebugInfo& debug = d.m_DebugInfo;
  const bool strip = d.m_DrawInfo.m_bStrip;
  const bool ok = VisitElements(record.m_first, kKind, [&](const auto& element, uint64_t index) {
    if constexpr (!kSections) {
      // The hook may adjust the decoded face for this frame; the block is
      // not marked modified, so nothing it does is stored.
      d.TiltSlightlyFaceFromSection(const_cast<UlvFaceDispPolygon&>(element));
    }
    if (pick) {
      PickElement(element, kKind, index);
      return;
    }
    ++debug.m_uFaceCount;
    debug.m_uTriangleCount += element.triangleNum;
    debug.m_uFaceVertexCount += element.vertexNum;
    if (strip) debug.m_uStripTriangleCount += StripTriangles(element.indices.size(), element.triangleNum);
    DrawElement(element, kKind, settings.m_uDefaultFaceColor, last);
  });
  status.SetMaterialColor(d.m_DrawInfo.m_CurrentPart.m_uColor, thumbnail, kOpaque);
  return ok;
}

bool UlvOpenGLDraw::FaceEdgeWalk::DrawSectionWireframes(const UlvMemoryBlockPolyElem& record) {
  UlvAutoRestore_VertexArray vertices(status, true);
  UlvAutoRestore_Light light(status, false);
  uint32_t last = StartLineColor();
  UlvDrawDebugInfo& debug = d.m_DebugInfo;
  return VisitElements(record.m_first, eDataObjectTriSection, [&](const UlvMTriSection& section, uint64_t) {
    if (pick) return;
    ++debug.m_uEdgeCount;
    debug.m_uLineCount += 3 * section.triangleNum;
    debug.m_uEdgeVertexCount += section.vertexNum;
    uint32_t c = settings.m_uDefaultFaceColor;
    if (d.SetupColor(c, last, eDataObjectTriSection, section.id, color, section.color)) return;
    {
      // Filled again also when the section's drawing throws.
      struct LineMode {
        LineMode() { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }
        ~LineMode() { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }
        LineMode(const LineMode&) = delete;
        LineMode& operator=(const LineMode&) = delete;
      } lineMode;
      d.DrawMTriSection(section, treeRecordId, section.id);
    }
    CaptureHighlight(section, eDataObjectTriSection, true);
  });
}

template <class Record>
bool UlvOpenGLDraw::FaceEdgeWalk::DrawSecondList(const Record& record, bool lines) {
  constexpr bool kPolylines = std::is_same_v<Record, UlvMemoryBlockPolyElem>;
  constexpr uint32_t kKind = kPolylines ? eDataObjectPolyline : eDataObjectEdge;
  const bool triangles = d.m_DrawInfo.m_bDrawTriangle;
  if (d.m_DrawInfo.m_bTransparentPass || !lines || (triangles && (obscured || thumbnail))) return true;
  UlvAutoRestore_VertexArray vertices(status, true);
  UlvAutoRestore_Light light(status, false);
  uint32_t last = StartLineColor();
  UlvDrawDebugInfo& debug = d.m_DebugInfo;
  return VisitElements(record.m_second, kKind, [&](const auto& element, uint64_t index) {
    if (pick) {
      PickElement(element, kKind, index);
      return;
    }
    ++debug.m_uEdgeCount;
    debug.m_uLineCount += SegmentsOf(element.vertexNum);
    debug.m_uEdgeVertexCount += element.vertexNum;
    DrawElement(element, kKind, !kPolylines && d.m_bUseEdgeOriginalColor ? element.color.rgba : 0, last);
  });
}

bool UlvOpenGLDraw::FaceEdgeWalk::DrawBlock(UlvOutOfCoreTreeNode* node, bool allInside, Children* children) {
  children->count = 0;
  if (node == nullptr) return false;
  ++d.m_DebugInfo.m_uNodeCount;
  const uint32_t type = node->GetBlockType();
  if (type != kFaceEdgeBlockType && type != kPolyElemBlockType) return ReportTree("block is not a display block");

  const UlvMMBoxCorner* corners = node->GetMMBCorner();
  if (corners->v[7][0] < corners->v[0][0]) return true;
  UlvMMBoxCorner world;
  d.m_DrawInfo.m_CurrentPart.m_Matrix.MultMatrix(corners, &world);
  if (!allInside && d.IsAllOut(world.v, &allInside)) return true;

  const auto* display = dynamic_cast<const UlvMemoryBlockFaceEdgeInterface*>(node->GetBlock());
  if (display == nullptr) return false;
  {
    const UlvMemoryBlockBinaryTreeNode& links = *display->GetNodeInfo();
    const uint64_t first = links.link[1], second = links.link[2];
    const bool secondFirst = d.GetChildOrder(static_cast<int32_t>(links.splitAxis)) == 1;
    for (uint64_t child : {secondFirst ? second : first, secondFirst ? first : second}) {
      if (child != 0) children->position[children->count++] = child;
    }
    children->allInside = allInside;
  }

  // Block colour and selection state.
  bool lines = d.m_DrawInfo.m_bDrawLine;
  UlvColorF lineColor = settings.m_NormalEdgeColor;
  bool useLineColor = false;
  if (obscured) {
    useLineColor = true;
  } else if (hasSelection && lines && !d.m_DrawInfo.m_bDrawTriangle) {
    useLineColor = true;
    lineColor = settings.m_NotableEdgeColor;
  }
  {
    UlvDrawObject::UlvDrawObjectInfo info(d.m_pView);
    const bool builtIn = CallDrawObjects(d.m_pView, info, [&](UlvDrawObject* hook, auto& i) {
      hook->OnSetupBlockColor(i, lines, useLineColor, lineColor);
    });
    if (builtIn && useLineColor) status.SetColor(lineColor, thumbnail);
  }

  UlvAutoRestore_LineStipple lineStipple(status, s_iObscureLineStipple, obscured);
  uint32_t stippleType = UlvOpenGLStatus::s_iCurrnetStippleType;
  bool stippleOn = obscured;
  if (!obscured && status.m_bModelStipple) {
    stippleType = status.m_uModelStippleType;
    stippleOn = true;
  }
  {
    UlvDrawObject::UlvDrawObjectInfo info(d.m_pView);
    if (!CallDrawObjects(d.m_pView, info, [&](UlvDrawObject* hook, auto& i) {
          hook->OnSetupBlockStipple(i, stippleType, stippleOn);
        })) {
      children->count = 0;
      return info.GetBoolResult();
    }
  }
  // A host hook may have loaded other blocks: take the record again (no
  // more than a recency touch when it is still loaded).
  display = dynamic_cast<const UlvMemoryBlockFaceEdgeInterface*>(node->GetBlock());
  if (display == nullptr) return false;
  UlvAutoRestore_PolygonStipple polygonStipple(status, stippleType, stippleOn);

  if (d.m_DrawInfo.m_bTransparentPass) {
    const bool skip = color.m_bPriority && color.m_bHasAlpha ? color.m_uAlpha == kOpaque
                                                             : display->m_iTransparencyWord == 0;
    if (skip) {
      children->count = 0;
      return true;
    }
  }

  ++d.m_DebugInfo.m_uBlockCount;
  d.m_DebugInfo.m_fQuantizeStep = display->m_fGridStep;
  UlvAutoRestore_PushModelViewMatrix matrix(status, d.m_DrawInfo.m_CurrentPart.m_Matrix);
  blockPosition = node->GetPosition();
  if (pick) d.SetupPickCheckInfo(check);

  const bool ok = [&] {
    if (display->IsBrep()) {
      const auto* record = dynamic_cast<const UlvMemoryBlockFaceEdge*>(display);
      if (record == nullptr) return false;
      if (d.m_DrawInfo.m_bDrawTriangle && !DrawFirstList(*record)) return false;
      return DrawSecondList(*record, lines);
    }
    const auto* record = dynamic_cast<const UlvMemoryBlockPolyElem*>(display);
    if (record == nullptr) return false;
    const bool sections = d.IsDrawMTriFace();
    if (sections && !DrawFirstList(*record)) return false;
    if (d.IsDrawMTriEdge() && !d.m_DrawInfo.m_bTransparentPass && !(sections && (obscured || thumbnail)) &&
        !DrawSectionWireframes(*record)) {
      return false;
    }
    return DrawSecondList(*record, lines);
  }();
  if (!ok) children->count = 0;
  return ok;
}

bool UlvOpenGLDraw::DrawFaceEdge(UlvOutOfCoreTreeNode* block, bool allInside) {
  using Walk = FaceEdgeWalk;
  Walk walk(*this);
  Walk::Children children;
  if (!walk.DrawBlock(block, allInside, &children)) return false;
  if (children.count == 0) return true;

  // The subdivision, depth first, near child first. Blocks are looked up by
  // position when their turn comes: a block object may not outlive the
  // activation of others. The path holds the raw positions of the blocks
  // above the one visited, so a block naming one of its ancestors ends the
  // walk; every block visited is kept too, so a block named by two parents
  // (which would double the work at every level) ends it as well.
  const uint32_t key = block->GetKey();
  std::vector<uint64_t> path{block->GetRawPosition()};
  std::unordered_set<uint64_t> visited{block->GetRawPosition()};
  std::vector<Walk::Pending> pending;
  auto push = [&](const Walk::Children& from, uint32_t depth) {
    for (uint32_t i = from.count; i-- > 0;) pending.push_back({from.position[i], depth, from.allInside});
  };
  push(children, 2);
  while (!pending.empty()) {
    const Walk::Pending next = pending.back();
    pending.pop_back();
    if (next.depth > s_iMaxDisplayBlockDepth) return ReportTree("deeper than 1024 blocks");
    path.resize(next.depth - 1);
    auto* node = dynamic_cast<UlvOutOfCoreTreeNode*>(UlvOutOfCoreManager::GetOutOfCoreData(key, next.position));
    if (node == nullptr) return ReportTree("child block missing");
    const uint64_t raw = node->GetRawPosition();
    if (std::find(path.begin(), path.end(), raw) != path.end()) return ReportTree("child block on its own path");
    if (!visited.insert(raw).second) return ReportTree("child block reached twice");
    if (!walk.DrawBlock(node, next.allInside, &children)) return false;
    if (children.count != 0) {
      path.push_back(raw);
      push(children, next.depth + 1);
    }
  }
  return true;
}

bool UlvOpenGLDraw::SetupColor(uint32_t& color, uint32_t& lastColor, uint32_t kind, uint32_t elementId,
                               const UlvInstColorInfo& instance, const UlvColor& elementColor) {
  {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    if (!CallDrawObjects(m_pView, info, [&](UlvDrawObject* hook, auto& i) {
          hook->OnSetupElementColor(i, color, lastColor, kind, elementId, instance, elementColor);
        })) {
      return info.GetBoolResult();
    }
  }
  const bool line = IsLineKind(kind);
  if (line && !m_bUseEdgeOriginalColor) return false;

  const bool elementRgb = (elementColor.flags & UlvColor::s_iRgbGiven) != 0;
  const bool elementAlpha = (elementColor.flags & UlvColor::s_iAlphaGiven) != 0;
  uint32_t c = color;
  auto rgb = [&c](uint32_t from) { c = (c & kAlphaMask) | (from & kRgbMask); };
  auto alpha = [&c](uint32_t from) { c = (c & kRgbMask) | (from & kAlphaMask); };
  if (instance.m_bPriority) {
    if (elementRgb) rgb(elementColor.rgba);
    if (instance.m_bHasColor) rgb(instance.m_uColor);
    if (elementAlpha) alpha(elementColor.rgba);
    if (instance.m_bHasAlpha) alpha(instance.m_uAlpha);
  } else {
    if (instance.m_bHasColor) rgb(instance.m_uColor);
    if (elementRgb) rgb(elementColor.rgba);
    if (instance.m_bHasAlpha) alpha(instance.m_uAlpha);
    if (elementAlpha) alpha(elementColor.rgba);
  }
  color = c;

  // Each pass draws its own elements only.
  const bool opaque = (c & kAlphaMask) == kOpaque;
  if (opaque == m_DrawInfo.m_bTransparentPass) return true;
  if (c == lastColor) return false;
  lastColor = c;
  const bool highlight = m_DrawInfo.IsDrawTreeThumbnail();
  if (line) {
    m_OpenGLStatus.SetColor(c, highlight);
  } else {
    m_OpenGLStatus.SetMaterialColor(c, highlight);
  }
  return false;
}

void UlvOpenGLDraw::DrawFace(const UlvFaceDispPolygon& face, uint32_t treeRecordId, uint32_t elementId) {
  UlvDrawObject::UlvDrawObjectInfo info(m_pView);
  if (!CallDrawObjects(m_pView, info, [&](UlvDrawObject* hook, auto& i) {
        hook->OnDrawFaceElement(i, face, treeRecordId, elementId);
      })) {
    return;
  }
  if ((face.shapeFlags & kDegenerateShape) != 0) return;
  // The decoder bounds every index by the vertex count and gives at least
  // three per triangle: the arrays go to GL as they are.
  glVertexPointer(3, GL_FLOAT, 0, face.coords.data());
  glNormalPointer(GL_FLOAT, 0, face.normals.data());
  const size_t listed = 3 * static_cast<size_t>(face.triangleNum);
  if (listed != 0) glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(listed), GL_UNSIGNED_INT, face.indices.data());
  if (m_DrawInfo.m_bStrip && face.indices.size() > listed) {
    glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(face.indices.size() - listed), GL_UNSIGNED_INT,
                   face.indices.data() + listed);
  }
}

void UlvOpenGLDraw::DrawEdge(const UlvEdgeDispLine& edge, uint32_t treeRecordId, uint32_t elementId) {
  UlvDrawObject::UlvDrawObjectInfo info(m_pView);
  if (!CallDrawObjects(m_pView, info, [&](UlvDrawObject* hook, auto& i) {
        hook->OnDrawEdgeElement(i, edge, treeRecordId, elementId);
      })) {
    return;
  }
  glVertexPointer(3, GL_FLOAT, 0, edge.coords.data());
  glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(edge.vertexNum));
}

void UlvOpenGLDraw::DrawPolyline(const UlvPolyline& polyline, uint32_t treeRecordId, uint32_t elementId) {
  DrawEdge(polyline, treeRecordId, elementId);
}

void UlvOpenGLDraw::DrawMTriSection(const UlvMTriSection& section, uint32_t treeRecordId, uint32_t elementId) {
  DrawFace(section, treeRecordId, elementId);
}

}  // namespace ulv
