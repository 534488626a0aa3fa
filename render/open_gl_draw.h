// UlvOpenGLDraw: the scene drawer of one view.
//
// Every view owns exactly one, made through the render seam when the view
// is constructed (render/open_gl_draw_seam.cpp) and deleted with it; the
// view's snapshot and undo copy it (SnapShot, Undo). The host never builds
// a frame itself: it calls an entry point, which draws a frame at once (the
// frame and pick entry points) or sets a mode of the draw info and has the
// view repaint synchronously (the repaint entry points below), its paint
// handler then calling the frame entry point. Drawing runs on the thread
// whose GL context belongs to the view, with that context current: the
// drawer never makes a context current.
//
// A debug symbol level of 5 or more in the view's settings (the data
// space's defaults without a status) makes every entry point return at
// once.
//
// A host may derive from the drawer and override the protected virtual
// hooks; the library calls every one of them virtually. Derived drawers
// reach the drawer's state through the protected members.
//
// GL capabilities: the high-spec and middle-spec flags, the GL version and
// the occlusion-query entry points are process-wide, shared by every drawer:
// the version string, number, compatibility answer and entry points are
// read once per process (from the context current at the time) and never
// refreshed; the two flags follow the drawing mode from the first
// non-capture frame on (both are on until then).
//
// Ownership: the drawer refers to its view without owning it (null in a
// snapshot copy, which only carries state for Undo). The glyph display
// lists of its draw info belong to it and die with it: copies start with
// none and Undo keeps the live ones (see UlvGlyphCache).
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "foundation/matrix4.h"
#include "platform/cstring.h"
#include "platform/export.h"
#include "render/draw_info.h"
#include "render/face_edge_draw.h"
#include "render/open_gl_status.h"

namespace ulv {

class UlvDrawObject;
class UlvInstance;
class UlvModelStatus;
class UlvOutOfCoreTreeNode;
class UlvViewInterface;
struct UlvColor;
struct UlvEdgeDispLine;
struct UlvFaceDispPolygon;
struct UlvInstanceData;
struct UlvMMBox;
struct UlvMTriSection;
struct UlvPolyline;
struct UlvStringBitmap;
struct st_PickCheckInfo;

class ULV_API UlvOpenGLDraw {
 public:
  // What a frame reports (only the pick entry points return it).
  enum DrawResult : int32_t {
    eDrawResultOk = 0,             // done, or drawing disabled by the debug level
    eDrawResultNoView = 1,         // no view, or a degenerate pixel scale
    eDrawResultPicked = 10,        // a pick frame finished
    eDrawResultEmptyViewport = 60,  // a model's viewport is narrower or lower than a pixel
    eDrawResultWalkFailed = 70,    // an instance record lacks the level drawn
    eDrawResultException = 99,     // an exception was caught in the frame
  };
  // Debug symbol levels from this one on disable drawing.
  static constexpr int32_t s_iDisableDrawDebugLevel = 5;

  // A drawer of view (null for a carrier of state).
  explicit UlvOpenGLDraw(UlvViewInterface* view);
  // Copy every member, the view and the element-edge flag included, but
  // not the glyph lists (see UlvGlyphCache).
  UlvOpenGLDraw(const UlvOpenGLDraw& other) = default;
  UlvOpenGLDraw& operator=(const UlvOpenGLDraw& other) = default;

  // Virtual slots, in this order.

  // Deletes the glyph display lists (the view's context must be current
  // when there are any).
  virtual ~UlvOpenGLDraw();
  // A new drawer (the caller owns it) with a null view carrying this one's
  // debug info, draw info and state cache; its element-edge flag is clear.
  virtual UlvOpenGLDraw* SnapShot();
  // Takes the debug info, draw info and state cache back from snapShot:
  // 0, or 10 for a null snapshot (nothing changes). The view, the
  // element-edge flag, the glyph lists and, once this drawer has loaded
  // them, the icon textures stay this drawer's own.
  virtual int32_t Undo(UlvOpenGLDraw* snapShot);

 protected:
  // Face and edge drawing (face_edge_draw.cpp); what each touches is said
  // there.
  //
  // Merges an element's colour with the instance's (instance) into color,
  // which comes in as the default the element starts from, and sets it in
  // the state cache unless it equals lastColor (which then becomes it):
  // true when the element belongs to the other transparency pass and is
  // not to be drawn. A host hook OnSetupElementColor may decide instead.
  // Edges and polylines keep the colour already set (false) unless the
  // elements' own edge colours are used.
  virtual bool SetupColor(uint32_t& color, uint32_t& lastColor, uint32_t kind, uint32_t elementId,
                          const UlvInstColorInfo& instance, const UlvColor& elementColor);
  // Draws one face (or triangle section) from its client-side arrays under
  // the vertex and normal arrays the caller enabled: its triangles, then,
  // in a model that stores strips, its strip tail. Faces whose first
  // triangle repeats an index are not drawn. A host hook OnDrawFaceElement
  // may draw instead.
  virtual void DrawFace(const UlvFaceDispPolygon& face, uint32_t treeRecordId, uint32_t elementId);
  // Draws one edge (or polyline) as a line strip under the vertex array the
  // caller enabled. A host hook OnDrawEdgeElement may draw instead.
  virtual void DrawEdge(const UlvEdgeDispLine& edge, uint32_t treeRecordId, uint32_t elementId);

  // Called for every face before it is picked or drawn: does nothing.
  virtual void TiltSlightlyFaceFromSection(UlvFaceDispPolygon& face);
  // Pick hooks: accept a window-space candidate at this normalised device
  // depth; accept a perspective candidate at this eye-space point; move the
  // closest point of a face candidate the depth hook refused (the triangle
  // and the point in window space) and accept it. The drawer accepts every
  // candidate (true, true) and moves none (false).
  virtual bool CheckClipPlanesDisplayAndInterferenceForDepthInProjectionCoordinateSystem(double depth);
  virtual bool CheckClipPlanesDisplayAndInterferenceForPointInViewCoordinateSystem(const double point[3]);
  virtual bool AdjustNearPointToSectionForPointInProjectionCoordinateSystem(const double points[][3],
                                                                            double* out);
  // The overlay pass after the models of a frame: the pixel cache, the
  // pulsing highlight and section previews, the loading-progress strip, the
  // host's overlay hook, the rotation-centre marker, the debug sprite and
  // the view's symbols (DrawNonModel calls it). Nothing is drawn while the
  // view's pixel scale is degenerate; a zero-sized viewport draws only the
  // marker and the symbols. Leaves the GL state as it found it, apart from
  // the pixel-store alignments (4) and the current colour.
  virtual void OnDrawNonModel();
  // The highlight shows the hidden parts of the selection: true.
  virtual bool IsObscureHighlight();
  // The tiled background is drawn: outside pick frames, simple mode and the
  // host's no-background byte, at high spec, while no plane background
  // colour is set.
  virtual bool IsDrawBackGround();
  // The texture-test image is drawn: outside pick frames, simple mode and
  // capture mode, at high spec, from debug symbol level 2 on.
  virtual bool IsExecTextureTest();
  // The matrix an instance record is drawn with (treeIndex: the record's
  // node in the view's assembly-tree overlay): the record's own matrix with
  // its cached classification.
  virtual EFixedMatrix4 GetCurrentInstancePathMatrix(uint32_t treeIndex, const UlvInstanceData& record);
  // False drops the instance record from the frame: true.
  virtual bool IsDrawInstance(uint64_t treeIndex);
  // Culling of an instance node's box (world corners): IsAllOut.
  virtual bool IsAllOutForInstance(const float corners[8][3], bool* allInside);
  // Faces and triangle sections are drawn: the frame's draw-triangles flag.
  virtual bool IsDrawMTriFace();
  // Triangle sections are also drawn as wireframe: false.
  virtual bool IsDrawMTriEdge();
  // A triangle section was picked (in a simple pick, hit is its entry of
  // the draw info's results): does nothing.
  virtual void OnSelectedMTriSection(uint64_t sectionIndex, uint64_t triangleIndex, bool simplePick,
                                     UlvDrawInfo::SimplePickResults::iterator hit);

 public:
  // The last frame drew a model coarser than asked (or the view was
  // invalidated since): the host may schedule an on-idle frame.
  bool IsDrawnRough() const { return m_DrawInfo.m_bDrawnRough; }
  // The process-wide high- and middle-level flags.
  bool IsDrawnHighSpec() const;
  bool IsDrawnMiddleSpec() const;
  // Edges and polylines take their own element colours.
  void SetUseEdgeOriginalColor(bool on) { m_bUseEdgeOriginalColor = on; }
  bool IsUseEdgeOriginalColor() const { return m_bUseEdgeOriginalColor; }

  // Repaint entry points: each sets its modes, has the view repaint at once
  // (UlvRedrawWindow; the host's paint handler draws the frame) and resets
  // the modes afterwards, also when the paint throws (the exception goes
  // on to the caller). Nothing happens without a view or while drawing is
  // disabled.
  //
  // A capture frame at height pixels (below 1: the view's own) into
  // pngName or buffer (the caller's, used during the repaint only), on idle
  // at full detail when asked; the paint handler calls Capture after the
  // frame.
  void DrawForCapture(bool onIdle, int32_t height, const CString pngName, std::vector<uint32_t>* buffer);
  // The overlays over the cached model image (the models are drawn when
  // there is no middle spec).
  void DrawForNonModelOnly();
  // A full-detail frame; it clears drawn rough.
  void DrawForOnIdle();
  void DrawForOnIdleWithoutCachePixel();
  // A frame of the assembly-tree animation at ratio with action, over the
  // cached model image.
  void DrawForTreeAnimationFrame(double ratio, uint32_t action);

  // The GL_VERSION string of the first context that gave one (empty until
  // then; read again while empty).
  static CString GetGLVersionString();

  // Text bitmaps and glyph display lists (render/string_bitmap.h).
  //
  // The label of lines at size pixels per line from the process-wide cache,
  // rendered into it on the first request, in the state cache's font
  // (character height -(int)size, average width (int)(size / 2)). Null, with
  // nothing cached, for no lines, a size that is not finite, not above 0 or
  // above 2048, a bitmap that would exceed 32767 pixels on a side, or when
  // the font or the bitmap cannot be made. Needs no GL context.
  UlvStringBitmap* CreateStringBitmap(const std::vector<CString>& lines, double size);
  // CreateStringBitmap, then DrawBitmap of its bits at position; the label
  // or null (nothing drawn).
  UlvStringBitmap* DrawStringBitmap(const std::vector<CString>& lines, const float position[3], double size,
                                    bool inFront);

 protected:
  // glBitmap of width x height one-bit pixels (rows bottom-up, each a whole
  // number of 4-byte words) with its lower-left corner on the window pixel
  // of model point position, in the current raster colour, at the point's
  // depth or, in front, at almost the nearest depth. Nothing is drawn for a
  // point outside the view volume (clip w not above 0, a NaN, or beyond
  // [-1, 1] in normalised device coordinates), nor for null bits. Touches
  // the raster position only: both matrices are restored, the model-view
  // mode is current afterwards.
  void DrawBitmap(const uint8_t* bits, int32_t width, int32_t height, const float position[3], bool inFront);

 public:
  // Deletes every cached label and empties the cache: earlier pointers die.
  static void ClearStringCache();

 protected:
  // One entry per byte of text: its glyph's display list (in this drawer's
  // context) and metrics (in ems). Without a device context every byte must
  // be in the glyph cache: false at the first that is not (the entries
  // before it are filled). With one, the missing glyphs are built with the
  // state cache's font (height -20, width 10) selected into it for the call
  // and cached whatever the build gives (a glyph that cannot be built stays
  // an empty list with zero metrics): true.
  bool GetPolygonStringDispList(CDC* dc, const CString& text,
                                std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>>& glyphs);

 public:
  // Deletes the glyph display lists of the draw info and empties it (the
  // view's context must be current).
  void ClearPolygonStringCache();

  UlvViewInterface* GetView() const { return m_pView; }
  const UlvDrawDebugInfo& GetDrawDebugInfo() const { return m_DebugInfo; }
  const UlvDrawInfo& GetDrawInfo() const { return m_DrawInfo; }
  UlvDrawInfo& GetDrawInfo() { return m_DrawInfo; }
  const UlvOpenGLStatus& GetOpenGLStatus() const { return m_OpenGLStatus; }
  UlvOpenGLStatus& GetOpenGLStatus() { return m_OpenGLStatus; }

 protected:
  UlvDrawDebugInfo m_DebugInfo;
  UlvDrawInfo m_DrawInfo;
  UlvOpenGLStatus m_OpenGLStatus;
  UlvViewInterface* m_pView;
  bool m_bUseEdgeOriginalColor = false;

 private:
  friend class UlvDrawObject;
  friend class UlvOpenGLDrawSeam;
  // Tests reach the private members through it.
  friend struct UlvOpenGLDrawTestPeer;
  // Picking and highlight tests reach their members through it.
  friend struct UlvOpenGLDrawPickTestPeer;

  // The draw info's modes, one setter each.
  void SetDrawPixelCache(bool on) { m_DrawInfo.m_bDrawPixelCache = on; }
  void SetCaptureThis(bool on) { m_DrawInfo.m_bCaptureThis = on; }
  void SetVisibleView(bool on) { m_DrawInfo.m_bVisibleView = on; }
  void SetCapturePng(const CString& name) { m_DrawInfo.m_csCapturePng = name; }
  void SetCaptureHeight(int32_t height) { m_DrawInfo.m_iCaptureHeight = height; }
  void SetCaptureBuf(std::vector<uint32_t>* buffer) { m_DrawInfo.m_pCaptureBuf = buffer; }
  void SetDrawOnIdle(bool on) { m_DrawInfo.m_bDrawOnIdle = on; }
  void SetDrawAvoidCachePixel(bool on) { m_DrawInfo.m_bDrawAvoidCachePixel = on; }
  void SetDrawPick(bool on) { m_DrawInfo.m_bDrawPick = on; }
  void SetDrawSimpleSelection(bool on) { m_DrawInfo.m_bDrawSimpleSelection = on; }
  void SetDrawnRough(bool on) { m_DrawInfo.m_bDrawnRough = on; }
  void SetTreeDispRatioAction(double ratio, uint32_t action) {
    m_DrawInfo.m_dTreeDispRatio = ratio;
    m_DrawInfo.m_uTreeDispAction = action;
  }

  // The debug symbol level of the view's settings turns drawing off.
  bool IsDrawingDisabled() const;
  // The repaint entry points' common steps: set, repaint, reset (reset runs
  // however the repaint ends).
  template <class Set, class Reset>
  void RepaintWith(Set&& set, Reset&& reset);

  // GL capabilities (process-wide; see the class comment).
  //
  // The leading number of the version string (4.6 for "4.6.0 ..."), read
  // once: no context or an empty string gives 0, which stays.
  float GetGLVersion();
  // A compatibility context: true below version 3.05, else whether the
  // extension string names GL_ARB_compatibility (false without one, as core
  // contexts give); computed once.
  bool IsCompatibleProf();
  // Sets both flags from the drawing mode: 1 both on, 2 both off, 3 middle
  // only, any other value from the version and the renderer.
  void UpdateDrawSpec();
  bool IsHighSpecDraw() const { return s_bHighSpecDraw; }
  bool IsMiddleSpecDraw() const { return s_bMiddleSpecDraw; }
  // Fetches the query entry points and chooses the query target, on the
  // first call only.
  void InitQueryFunc();

  // Culling of a box (world corners) against the viewport, or the pick
  // window in a pick frame; a host view in perspective tests the frustum
  // instead and leaves *allInside alone. False without a view.
  bool IsAllOut(const float corners[8][3], bool* allInside);
  // 1 when the view direction points up the split axis (0 x, 1 y, 2 z), so
  // the second child is the nearer; 0 otherwise, an axis out of range too.
  uint32_t GetChildOrder(int32_t axis) const;
  // The nearest a box comes to the eye along the view direction: the
  // largest dot product of a corner with it.
  double GetOBBDepth(const float corners[8][3]) const;

  // ---- Occlusion-query part drawing (occlusion_draw.cpp) and face and
  // edge drawing (face_edge_draw.cpp).

  // Draws one model's collected parts (or, in a thumbnail frame, the parts
  // of the thumbnail's row), or with the phase's separate and second-pass
  // flags both set the transparent parts an earlier call deferred to it.
  // Outside a thumbnail frame sorts parts (DrawOrderLess). Opaque parts
  // first: the largest plainly as occluders, the others tested with
  // occlusion queries on their boxes; then the opaque elements of mixed
  // parts; then the transparent elements far to near, or, when the phase
  // is separate and not yet in its second pass, the transparent parts are
  // copied into the phase for it. False when a part could not be drawn
  // (the parts after it are not drawn). Every GL state change is undone on
  // return, the colour and material aside; a thumbnail frame leaves the
  // thumbnail's area cleared inside a white border that nothing draws over.
  bool DrawPartInstanceWithOccQuery(std::vector<ToBeDrawPartInstanceInfo>& parts, st_SeparateDrawPhase& phase);
  // Queries the boxes of parts[first ...] (count of them, the rest of the
  // list) against the depth drawn so far, then draws those the queries
  // found visible, and the obscured ones (nothing selected in them while a
  // selection exists) whatever the queries say, under the transparency
  // lock lock. A part whose box reaches the view's near plane is drawn
  // without a query. False when a part could not be drawn.
  bool DrawOccludeePartInstance(std::vector<ToBeDrawPartInstanceInfo*>& parts, uint64_t first, uint64_t count,
                                bool lock);
  // Draws one part: its display block looked up in the current model, the
  // material colour of the part (alpha 1), the part made the current part,
  // then DrawFaceEdge. False for block position 0, a block that cannot be
  // found and a failed DrawFaceEdge.
  bool DrawPartInstance(const ToBeDrawPartInstanceInfo& part);
  // Whether the part is drawn obscured: the view's selection manager holds
  // a selection, no thumbnail is drawn and neither the manager nor the
  // view's tree overlay finds anything selected in the part's occurrence.
  bool IsObscuredInstance(const UlvParentInstancePathInfo& path);
  // Occlusion mode is on, the query entry points are ready and no section
  // plane is enabled.
  bool IsOcclusionQueryUsable() const;

  // Draws (in a pick frame: picks) the display block of the current part
  // and the blocks of its two-child subdivision, near child first, each
  // culled against the viewport unless allInside. A pick tests every
  // element (none of an obscured part while operations are restricted to
  // the current assembly) and keeps its hits (KeepPickResult, with the
  // part's tree record id as tree key); a drawn element that is selected in
  // the view's manager, as a simple selection or through the draw info's
  // highlight styles gets its highlight record in the model's tree or
  // simple highlight list (not while a thumbnail is drawn). The block and every child
  // must be a face/edge or polygon-element block, appear once on its path
  // and lie at most s_iMaxDisplayBlockDepth deep. False: an element kind
  // foreign to its block, a child that cannot be found or is not a display
  // block, or a host's veto (OnSetupBlockStipple) with a false result.
  bool DrawFaceEdge(UlvOutOfCoreTreeNode* block, bool allInside);

 protected:
  // DrawEdge with the polyline, DrawFace with the section (their layouts
  // are an edge's and a face's).
  void DrawPolyline(const UlvPolyline& polyline, uint32_t treeRecordId, uint32_t elementId);
  void DrawMTriSection(const UlvMTriSection& section, uint32_t treeRecordId, uint32_t elementId);

 private:
  // The per-part state and per-block steps of DrawFaceEdge
  // (face_edge_draw.cpp).
  struct FaceEdgeWalk;

  // ---- Frames: the frame and pick entry points, the frame routine and the
  // walk of the models and their instance trees (frame_draw.cpp,
  // instance_walk.cpp).
 public:
  // Draws a frame of the view's models into the current context: the
  // host's paint handler calls it after the view's PreDraw. Nothing happens
  // without a view or while drawing is disabled; the frame's result is
  // dropped. The overlay pass follows the models (or stands alone on a
  // frame from the pixel cache); the frame ends with the view actions'
  // OnDrawFinished, whatever the pass did.
  void Draw();
  // A pick frame at window pixel point (x, y from the viewport's top left),
  // with the view's matrices up to date and the context current: every
  // element is tested instead of drawn, and the nearest hit toggles the
  // view's selection (the draw info's pick result keeps it). 10 after a
  // finished pick; 0 while drawing is disabled; 1 without a view or for a
  // degenerate pixel scale; 60 for an empty viewport; 99 when the frame
  // threw; or what a model-start hook stopped with.
  int32_t DrawForPick(const int32_t point[2]);
  // A pick frame that collects every hit: hits (emptied first) receives
  // them by depth, those whose point a section plane cuts away left out
  // unless they keep cut points. Then, unless noHooks, the draw objects'
  // OnSimplePickResult sees them; one that stops without default makes
  // the low byte of its result the answer. Otherwise as DrawForPick.
  int32_t DrawForSimplePick(const int32_t point[2], std::multimap<double, UlvSimpleSelection>& hits,
                            bool noHooks);

 private:
  // One instance walk's state (instance_walk.cpp).
  struct InstanceWalk;

  // The frame, with the draw info's modes set by the entry point: the pixel
  // scale, the view direction, the background, the models and the texture
  // test. 1 without a view or for a degenerate pixel scale; 99 when
  // anything below threw (caught here); else UlvDrawImpl's result.
  int32_t UlvDraw();
  // The overlay pass of Draw, unless the data space is in simple mode, its
  // milliseconds added to debug word 20; then word 20 joins word 14, or is
  // inverted on a frame from the pixel cache (which drew no model). A pass
  // that throws is caught and books nothing.
  void DrawOverlayPass(bool fromPixelCache);
  // The frame's scale: pixel size := 1, the draw info's viewport := the
  // view's, then the world length of one pixel (the eye's unit x axis at
  // the eye point, measured on the screen) and the view direction (the
  // eye's +z in world coordinates). False, with the pixel size left at 1,
  // when the view maps one world unit to less than 1e-30 pixels (or to
  // nothing measurable). The overlay pass measures the same way.
  bool SetupPixelScale();
  // Every model of the view, far to near, in one pass, or in two (opaque,
  // then transparent) for several; books the frame time outside picks or
  // finishes a pick (10). 0 without models; otherwise the last non-zero
  // model result. The view's tree pointer is restored on every exit (a
  // finished pick may then move it to the selection's tree).
  int32_t UlvDrawImpl();
  // A model's place in the far-to-near order: GetOBBDepth of its root
  // instance block's box; 0 without a root or with a box not drawn.
  double ModelDepth(UlvModelStatus* model);
  // The frame's screen images over the viewport: the tiled background and
  // the texture-test image.
  enum FrameTexture : int32_t { eFrameTextureBackground, eFrameTextureTest };
  void DrawFrameTexture(FrameTexture texture);
  // One model (the draw info's key owner and model, the view's tree
  // pointer on its tree). levels[0] receives the level of detail its
  // resolution asks for, levels[1] the level drawn. 0 when done or
  // skipped (no model block, note or root instance that loads, an invalid
  // root box); 60 for an empty viewport; 70 when the walk failed outside a
  // pick; or what a model-start hook stopped with.
  int32_t UlvDrawModel(bool isCurrentTree, uint32_t levels[2], st_SeparateDrawPhase& phase, bool lastModel);
  // The end of a model: the selection boxes (added now or, with several
  // models, in the second pass), the highlight of the tree selection and of
  // the simple selections, each then kept for the overlay.
  void DrawModelHighlight(bool addBoxes);
  // Walks the instance tree from node: culls, filters by the assembly tree
  // and collects a record per part into parts (null in a pick frame, which
  // tests the parts' elements at once). False when the walk failed: a
  // record without the level drawn, a display block or child that cannot
  // be found or is of another kind, a child met twice (a loop) or a path
  // deeper than s_iMaxInstanceDepth blocks, a failed element pick, or a
  // hook's veto result.
  bool DrawInstance(std::vector<ToBeDrawPartInstanceInfo>* parts, UlvInstance* node, bool parentAllInside);
  bool DrawInstanceNode(InstanceWalk& walk, UlvInstance* node, bool parentAllInside);
  // The display block of the walk's entry index: collected as a part, or
  // picked at once.
  bool DrawWalkEntry(InstanceWalk& walk, size_t index, bool allInside);
  // The current model's visible PMI under the tree's matrices: line strips
  // and text bitmaps in the PMI colour, unlit. Touches lighting, the vertex
  // array and the model-view matrix (restored) and the current colour.
  void DrawPMI();
  // The thumbnails of the view's tree rows, each in its own GL viewport,
  // framed and then kept by the stencil (which stays on with mode 0).
  // Touches the viewport, lighting, colour and depth masks (restored), the
  // stencil and the current colour.
  void DrawAsmTreeSmallView(std::vector<ToBeDrawPartInstanceInfo>& parts);
  // The process-wide part list the walk fills and the part drawing
  // consumes (one thread draws).
  static std::vector<ToBeDrawPartInstanceInfo>& GetPartList();

 public:
  // The deepest instance-block path a walk follows.
  static constexpr uint32_t s_iMaxInstanceDepth = 1024;

 private:
  // ---------------------------------------------------------------- picking
  // (render/pick.cpp; the record and the spaces: render/pick.h)
  //
  // The element tests of a pick frame. Each answers whether the element
  // lies within the pick distance of the pick point (3 pixels for
  // triangles, 6 for lines), sets check.m_dDepth to the nearest accepted
  // candidate's normalised device depth and point to its place in the
  // element's own model coordinates (before the instance matrix). Faces
  // and edges are tested only while the frame's settings enable picking
  // them; elements of more than 16 vertices (4 line points) pass the box
  // pre-test first. For a derived drawer the pick hooks accept each
  // candidate. A section's triangle number is k for its k-th listed
  // triangle and the index position of the last corner for a strip
  // triangle (see render/triangle_walk.h). Nothing without a view.
  //
  // Fills check for the display block about to be tested under the current
  // part's matrix: the pick point, the viewport size, both matrices and the
  // ray.
  void SetupPickCheckInfo(st_PickCheckInfo& check);
  bool IsFacePicked(const UlvFaceDispPolygon& face, st_PickCheckInfo& check, double point[3]);
  bool IsMTriSectionPicked(const UlvMTriSection& section, st_PickCheckInfo& check, double point[3],
                           uint64_t& triangle);
  bool IsEdgePicked(const UlvEdgeDispLine& edge, st_PickCheckInfo& check, double point[3]);
  bool IsPolylinePicked(const UlvPolyline& polyline, st_PickCheckInfo& check, double point[3]);
  // Whether the box of eight corners (model coordinates, UlvMMBoxCorner
  // order) may touch the pick window: in window space when no corner
  // outcode is shared (a box straddling the window diagonally passes); in
  // a perspective view when the box is not outside the frustum narrowed to
  // the pick window (a view without a frustum passes everything).
  bool IsMMBPicked(const st_PickCheckInfo& check, const float corners[8][3]);
  // The same for the box of count points (three floats each); none fails.
  bool IsMMBPicked(const st_PickCheckInfo& check, const float* points, uint64_t count);
  // Keeps the hit of a test that succeeded on element (kind, id) of the
  // display block at blockPosition of the current part: in a simple pick
  // every hit goes into the draw info's results under check.m_dDepth, with
  // the view's status, the model, the part's occurrence, treeKey and the
  // picked point; a normal pick replaces the draw info's pick result when
  // the hit lies nearer (faces and triangle sections), or less than 0.01
  // behind it (edges and polylines). After a section's hit was kept, a
  // derived drawer's OnSelectedMTriSection hears of it (sectionIndex and
  // triangle: the section's index in its block and the triangle picked).
  // True when the hit was kept.
  bool KeepPickResult(const st_PickCheckInfo& check, uint32_t kind, uint64_t id, uint64_t blockPosition,
                      uint32_t treeKey, const double point[3], uint64_t sectionIndex = 0, uint64_t triangle = 0);

  // ---------------------------------------------------------------- selection highlight
  // (render/selection_highlight.cpp)
  //
  // Draws the highlight of records over the model (pixelSize: the world
  // length of one pixel), after offering the list to the view's draw
  // objects (OnDrawHighlight): a hook that stops without default makes its
  // result the answer. The records go by colour set (their style; one past
  // the view's sets counts as set 0), from the last set to the first, those
  // that want the section planes off drawn with the planes off; the host's
  // unstyled records are drawn last, outside the pulse pass. State: see
  // DrawSelectedImpl; the section-plane switch. True when every list was
  // drawn.
  bool DrawSelected(float pixelSize, UlvDrawInfo::HighlightList& records, bool pulsePass, float alphaFactor);
  // One list in colour set style: borders computed once per record, the
  // tiny test, the fill, the plain lines, the glow and the hidden parts
  // (stippled through the model). Every GL state it changes (arrays, depth
  // function, depth mask and test, smoothing, lighting, line width, both
  // stipples) is restored on return; it leaves the colour and material
  // colour of its last step. Always true.
  bool DrawSelectedImpl(float pixelSize, std::list<st_SelectedFaceEdge*>& records, bool pulsePass, float alphaFactor,
                        uint32_t style, bool unstyled);
  // Sets record.m_bTiny: its box is under five pixels on every axis (it
  // then gets its three-axis cross) or its shape flags say it has no area.
  void CalcIsTinySelectedFaceEdge(float pixelSize, st_SelectedFaceEdge& record);
  // The record's triangles under its matrix, in the current colour and
  // material; nothing for a tiny record, or one whose indices leave its
  // vertices.
  void DrawSelectedFace(st_SelectedFaceEdge& record);
  // The record's border lines, line points, poly strings and screen
  // strings under its matrix in the current colour and line width; with a
  // glow offset eight copies moved by (+-g, +-g, +-g) and none for an
  // unstyled record. A tiny record draws its cross instead, over
  // everything.
  void DrawSelectedFaceBorder(st_SelectedFaceEdge& record, float* glowOffset);
  void DrawSelectedEdge(st_SelectedFaceEdge& record, float* glowOffset);
  void DrawSelectedPolyString(st_SelectedFaceEdge& record, float* glowOffset);
  void DrawSelectedScreenString(st_SelectedFaceEdge& record, float* glowOffset);
  // The box of the selected instances as twelve box-edge records appended
  // to records, when whole instances of the model being drawn and no
  // element are selected, records and the kept tree highlight are empty
  // and add is set.
  void AddMMBox(UlvDrawInfo::HighlightList& records, bool add);
  // A box per instance sharing the selected tree node's permanent id.
  void AddSharedInstanceMMBox(UlvDrawInfo::HighlightList& records);
  // Appends the twelve edges of box (world coordinates; nothing for an
  // empty box): the four of the face at minimum x, the four at maximum x,
  // then the four parallel to x.
  void AddMMBoxImpl(const UlvMMBox& box, UlvDrawInfo::HighlightList& records);

  // Shared steps of the two parts.
  //
  // True for an object of a class derived from this one: only such a
  // drawer is asked its pick hooks.
  bool IsDerivedDrawer() const;
  // The triangle and line tests (face: a face, not a triangle section;
  // edge: an edge, not a polyline).
  bool PickTriangles(const UlvFaceDispPolygon& element, bool face, st_PickCheckInfo& check, double point[3],
                     uint64_t* triangle);
  bool PickLines(const UlvEdgeDispLine& element, bool edge, st_PickCheckInfo& check, double point[3]);
  // Colour set style of the frame's settings (set 0 for one past them).
  const DrawColorRecord& GetHighlightColorSet(uint32_t style) const;
  // draw() under the record's matrix, or eight times under a further
  // (+-g, +-g, +-g) translation with a glow offset.
  template <class DrawCopy>
  void DrawRecordCopies(const st_SelectedFaceEdge& record, const float* glowOffset, DrawCopy&& draw);

  // Overlays and capture.
 public:
  // After a frame drawn while a capture is pending (DrawForCapture), reads
  // the view's pixels (the viewport's right x bottom, rows bottom-up, each
  // pixel's bytes R, G, B, A in memory order) into the capture buffer,
  // resampled (nearest neighbour) to the capture height when one is given;
  // writes them as a PNG (8-bit RGBA, top row first) to the capture PNG
  // name when one is given, and as a raw dump
  // "<work>/UlvRawPixel-<nnn>.qrp" (the width and the height as i32, then
  // the pixels) when neither a buffer nor a name is. Every call while a
  // capture is pending counts (the process-wide counter numbers the
  // dumps), even one that reads nothing because the viewport is empty. A
  // file that cannot be written is skipped; a capture too large to hold
  // leaves the buffer empty and writes nothing. Nothing happens unless a
  // capture is pending.
  void Capture();
 private:
  // The steps of OnDrawNonModel.
  void DrawNonModel() { OnDrawNonModel(); }
  // Fills the pixel cache on an on-idle frame, or draws it back on a
  // pixel-cache frame (its depth too when something drawn later needs it);
  // both at middle spec only. width x height: the viewport's right and
  // bottom.
  void DrawNonModelPixelCache(int32_t width, int32_t height);
  // The kept highlights and the section previews, pulsing (glitter mode, at
  // middle spec).
  void DrawNonModelGlitter();
  // The loading progress of the view's models as a strip along the bottom
  // 2 % of the viewport, fading and sliding out over the 10 s after the
  // progress was last seen incomplete.
  void DrawProgressStrip(int32_t width, int32_t height);
  // The strip itself: 99 quads coloured from the progress-minimum to the
  // progress-maximum colour by the 100 cells, fade f in (0, 1].
  void DrawProgressCells(const double (&cells)[100], double fade, int32_t width, int32_t height);
  // A host view's rotation centre in rotate-model mode: its icon, 24 pixels
  // a side, at the centre.
  void DrawRotateCenterMark();
  // The moving debug image (high spec, debug symbol level 2 and up, outside
  // capture mode).
  void DrawDebugSprite(int32_t width, int32_t height);
  // The view's symbols, section planes off; in a capture frame only those
  // drawn on captures.
  void DrawSymbols();

  // Section preview: each enabled record of the draw info's section
  // previews as a translucent square of side 0.5 x squareScale x the
  // viewport's smaller side (world units per pixel times pixels), centred
  // on its point in its plane, with its outline and a normal line 0.2 x
  // pixelSize x that side long, drawn faintly (stippled) through the model
  // and solidly where visible; then its name in outline glyphs built on the
  // draw info's device context (none without one), 40 pixels to the em
  // (less in a draw-info viewport under 800 pixels high), centred on the
  // point, reading left to right and upright, over everything. Section
  // planes, lighting, the colour and the material colour are restored
  // afterwards; the third argument (the overlay's pulse) is not used.
  void DrawSectionPreview(float squareScale, float pixelSize, float pulse);

  static float s_fGLVersion;  // negative until read
  static bool s_bCompatibleProfPending;
  static bool s_bCompatibleProf;
  static bool s_bHighSpecDraw;
  static bool s_bMiddleSpecDraw;
  static bool s_bQueryFuncFetched;
  static bool s_bQueryReady;  // the five required entry points were found
  static GLenum s_uQueryTarget;
  static PFNGLGENQUERIESPROC s_pfnGenQueries;
  static PFNGLBEGINQUERYPROC s_pfnBeginQuery;
  static PFNGLENDQUERYPROC s_pfnEndQuery;
  static PFNGLGETQUERYOBJECTIVPROC s_pfnGetQueryObjectiv;
  static PFNGLDELETEQUERIESPROC s_pfnDeleteQueries;
  static PFNGLBEGINCONDITIONALRENDERPROC s_pfnBeginConditionalRender;  // optional
  static PFNGLENDCONDITIONALRENDERPROC s_pfnEndConditionalRender;      // optional
};

}  // namespace ulv
