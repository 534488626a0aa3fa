// The two records a drawer embeds: the counters and timings of its last
// frame (UlvDrawDebugInfo) and its drawing state (UlvDrawInfo), with the
// nearest hit of a pick frame (st_PickResult).
//
// The draw info holds three kinds of state:
//   - per-call modes, set by an entry point of the drawer around one frame
//     and reset by it afterwards (pixel cache, capture, on idle, pick,
//     simple selection, tree-display ratio and action);
//   - per-frame state, reset by FrameInitialize at the start of every frame
//     that draws or picks;
//   - per-model state, reset by ModelInitialize before each model.
// Everything else (the glyph cache, drawn rough, the kept highlight lists,
// the progress fade start, the section previews, the pick rule, no
// background and the device context) lasts across frames.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "document/draw_status.h"
#include "document/selection.h"
#include "foundation/vector3.h"
#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/geometry.h"
#include "platform/glyph_outline.h"
#include "render/open_gl_status.h"
#include "render/part_instance_info.h"
#include "render/selected_face_edge.h"

namespace ulv {

class CDC;
class UlvModelStatus;
class UlvOutOfCoreManagerKeyOwner;
class UlvViewInterface;

// Counters and timings of the last frame: 29 consecutive 32-bit words,
// zeroed by the constructor and ResetAllValue, copied whole. The frame
// zeroes them at its start; at the end of each model of a pick frame the
// node and query counts are zeroed.
struct ULV_API UlvDrawDebugInfo {
  UlvDrawDebugInfo() { ResetAllValue(); }
  void ResetAllValue();

  float m_fPixelSize;             // 0: world length of one pixel of the last model
  float m_fQuantizeStep;          // 1: quantisation step of the last display block
  uint32_t m_uLevel;              // 2: level of detail of the last model
  uint32_t m_uNodeCount;          // 3: instance and display-block nodes visited
  uint32_t m_uQueryCount;         // 4: occlusion queries of the last batch
  uint32_t m_uHiddenCount;        // 5: parts a query found hidden
  uint32_t m_uBlockCount;         // 6: display blocks drawn
  uint32_t m_uFaceCount;          // 7: faces and triangle sections drawn
  uint32_t m_uTriangleCount;      // 8
  uint32_t m_uStripTriangleCount;  // 9: extra triangle-strip triangles
  uint32_t m_uFaceVertexCount;    // 10
  uint32_t m_uEdgeCount;          // 11: edges, polylines and section wireframes
  uint32_t m_uLineCount;          // 12: line segments
  uint32_t m_uEdgeVertexCount;    // 13
  uint32_t m_uFrameTime;          // 14: ms of the frame routine plus the overlays
  uint32_t m_uWalkTime;           // 15: ms of the instance walk
  uint32_t m_uPartTime;           // 16: ms of part drawing
  uint32_t m_uPmiTime;            // 17
  uint32_t m_uTreeThumbnailTime;  // 18
  uint32_t m_uHighlightTime;      // 19
  // 20: ms of the overlays; all bits inverted when the frame came from the
  // pixel cache.
  uint32_t m_uOverlayTime;
  uint32_t m_auReserved[8];  // 21..28: not written
};
static_assert(sizeof(UlvDrawDebugInfo) == 29 * 4);

// The nearest hit of a pick frame.
struct ULV_API st_PickResult {
  static constexpr double s_dNoHit = 1e30;

  // Normalised device depth of the hit (below 2), or s_dNoHit.
  double m_dDepth = s_dNoHit;
  UlvSelectionBase m_Selection;  // kind 10000: none
};

// An element the host wants highlighted with a style (an index into the
// view's highlight colour sets).
struct ULV_API st_HighlightStyle {
  uint32_t m_uTreeRecordId = 0;
  uint32_t m_uKind = 0;
  uint32_t m_uStyle = 0;
  uint64_t m_u64Id = 0;
};

// By tree record id, then kind, then element id; the style takes no part,
// so one element has one style.
struct ULV_API TripleKeyLess {
  bool operator()(const st_HighlightStyle& a, const st_HighlightStyle& b) const {
    if (a.m_uTreeRecordId != b.m_uTreeRecordId) return a.m_uTreeRecordId < b.m_uTreeRecordId;
    if (a.m_uKind != b.m_uKind) return a.m_uKind < b.m_uKind;
    return a.m_u64Id < b.m_u64Id;
  }
};

// The outline glyphs one drawer built, by character byte: each glyph's
// display list and metrics. The lists live in the drawer's GL context and
// belong to the drawer that made them, so a copy of the cache starts empty
// and assigning to a cache keeps its own glyphs; a cache made by moving
// takes the glyphs over.
class ULV_API UlvGlyphCache : public std::map<unsigned char, std::pair<uint32_t, GLYPHMETRICSFLOAT>> {
  using Base = std::map<unsigned char, std::pair<uint32_t, GLYPHMETRICSFLOAT>>;

 public:
  UlvGlyphCache() = default;
  UlvGlyphCache(const UlvGlyphCache&) : Base() {}
  UlvGlyphCache& operator=(const UlvGlyphCache&) { return *this; }
  UlvGlyphCache(UlvGlyphCache&&) = default;
  UlvGlyphCache& operator=(UlvGlyphCache&&) { return *this; }
};

struct ULV_API UlvDrawInfo {
  using HighlightList = std::list<st_SelectedFaceEdge>;
  using SimplePickResults = std::multimap<double, UlvSimpleSelection>;

  // The settings start as the data space's defaults.
  UlvDrawInfo();

  // Start of a frame: resets the per-frame members and copies the settings
  // of view (the data space's defaults for a null view or one without a
  // status).
  void FrameInitialize(const UlvViewInterface* view);
  // Before each model: resets the per-model members.
  void ModelInitialize();
  // A tree thumbnail is being drawn.
  bool IsDrawTreeThumbnail() const { return m_iTreeThumbnail >= 0; }

  // Outline glyphs of this drawer's context (never copied, see above).
  UlvGlyphCache m_mapGlyph;
  // The last frame drew a model coarser than its resolution asked; also
  // set by the view's UlvInvalidate, cleared by an on-idle frame.
  bool m_bDrawnRough = false;
  // Highlight records redrawn by the glitter overlay: of the tree selection
  // of the last drawn model that had any, and of the simple selections of
  // every model of the frame. Cleared at the start of every non-pick frame.
  HighlightList m_listKeptTreeHighlight;
  HighlightList m_listKeptSimpleHighlight;
  SimplePickResults m_mapSimplePickResult;  // frame: every hit of a simple pick
  uint32_t m_uProgressFadeStart = 0;        // ms when the loading progress was last incomplete
  UlvDrawStatus m_Settings;                 // frame: the view's settings
  // Per-call modes.
  bool m_bDrawPixelCache = false;  // models come from the pixel cache
  bool m_bCaptureThis = false;     // a capture is requested
  bool m_bVisibleView = true;      // false while capturing a hidden view
  CString m_csCapturePng;
  int32_t m_iCaptureHeight = 0;                  // pixels; below 1: none
  std::vector<uint32_t>* m_pCaptureBuf = nullptr;  // the caller's, not owned
  bool m_bDrawOnIdle = false;                    // full-detail on-idle frame
  bool m_bDrawAvoidCachePixel = false;           // nothing reads it
  bool m_bDrawPick = false;
  bool m_bDrawSimpleSelection = false;  // set together with draw pick
  int32_t m_aiPickPoint[2] = {0, 0};    // x, y from the viewport's top left
  double m_dTreeDispRatio = 0.0;
  uint32_t m_uTreeDispAction = 0;
  std::vector<st_SectionInfo> m_vSectionPreview;  // host-filled
  // Per-frame and per-model state.
  float m_fPixelSize = 1.0f;  // frame: world length of one pixel
  bool m_bDrawTriangle = true;  // frame
  bool m_bDrawLine = true;      // frame
  CRect m_Viewport{0, 0, 1024, 768};  // frame; a thumbnail's size while one is drawn
  EVector3 m_ViewDirection{0.0, 0.0, 1.0};  // frame: the eye's +z in world coordinates
  uint32_t m_uLevel = 0;                    // frame
  bool m_bStrip = true;                     // frame, model: the model stores strips
  UlvOutOfCoreManagerKeyOwner* m_pKeyOwner = nullptr;  // frame
  UlvModelStatus* m_pModel = nullptr;                  // frame
  st_PickResult m_PickResult;                          // frame resets the depth only
  HighlightList m_listModelTreeHighlight;              // frame, model
  HighlightList m_listModelSimpleHighlight;            // frame, model
  std::set<st_HighlightStyle, TripleKeyLess> m_setHighlightStyle;  // frame, model; host-filled
  int32_t m_iTreeThumbnail = -1;     // frame, model: the thumbnail drawn, -1 none
  bool m_bTransparentPass = false;   // frame, model
  ToBeDrawPartInstanceInfo m_CurrentPart;  // frame, model
  bool m_bPickRule = false;     // host-set: a pick that hits nothing clears the selection
  bool m_bNoBackground = false;  // host-set: no background texture
  CDC* m_pDC = nullptr;          // host-set: the device context text outlines are built on

 private:
  // What both initialisers reset.
  void ResetModelState();
};

}  // namespace ulv
