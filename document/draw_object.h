// UlvDrawObject: the host's hook object for the drawing steps (models, the
// instance walk, block and element colours, element drawing, highlight,
// tree display data, simple-pick results, overlays).
//
// Prototypes and clones are owned as for UlvViewAction: the data space owns
// the prototypes (UlvDataSpace::SetDrawObject), each view owns the clones it
// made when it was constructed. The drawer calls the clones of its view
// through the protocol of hook_chain.h; what a stop without default does is
// given beside each slot. The slots are all pure (the destructor aside) and
// keep their order, the one the library never calls included.
//
// The static members at the end let hook code use the drawer's own
// highlight, pick and text routines; each forwards to the drawer given first
// and is defined by the drawing layer, which also defines the argument types
// declared here.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "document/hook_chain.h"
#include "document/selection.h"
#include "foundation/color.h"
#include "outofcore/disp_data_object.h"
#include "outofcore/instance.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// The assembly-tree block's node record.
struct UlvAssemblyTreeData;
// The drawing layer's and the platform's.
class UlvOpenGLDraw;
class CDC;
struct GLYPHMETRICSFLOAT;
struct UlvInstColorInfo;
struct UlvStringBitmap;
struct st_PickCheckInfo;
struct st_SelectedFaceEdge;

class ULV_API UlvDrawObject {
 public:
  struct ULV_API UlvDrawObjectInfo : UlvHookInfo {
    using UlvHookInfo::UlvHookInfo;
  };

  UlvDrawObject() = default;
  UlvDrawObject(const UlvDrawObject&) = default;
  UlvDrawObject& operator=(const UlvDrawObject&) = default;
  virtual ~UlvDrawObject();

  // A new clone for the view of info (the caller owns it), or null for none.
  virtual UlvDrawObject* CreateForView(UlvDrawObjectInfo& info) = 0;
  // In the overlay pass after the progress strip; a stop only ends the chain.
  virtual void OnDrawOverlay(UlvDrawObjectInfo& info) = 0;
  // Before a model's assembly-tree thumbnails: a stop without default
  // leaves the built-in thumbnails out.
  virtual void OnDrawTreeThumbnails(UlvDrawObjectInfo& info) = 0;
  // At the start of each model: a stop without default leaves the model out
  // and ends its draw with the result (long).
  virtual void OnBeginDrawModel(UlvDrawObjectInfo& info) = 0;
  // For each instance record of the walk, with the index of its
  // assembly-tree node: a stop without default skips the record.
  virtual void OnDrawInstanceRecord(UlvDrawObjectInfo& info, const UlvInstanceData& record,
                                    uint32_t treeIndex) = 0;
  // At the start of each instance node: a stop without default ends the
  // node walk with the result (bool).
  virtual void OnBeginDrawInstanceNode(UlvDrawObjectInfo& info) = 0;
  // After each instance record, with its occurrence and the position of its
  // instance block: a stop without default ends the node walk with the
  // result (bool).
  virtual void OnEndDrawInstanceRecord(UlvDrawObjectInfo& info, const UlvInstanceData& record,
                                       const UlvParentInstancePathInfo& path, uint64_t blockPosition) = 0;
  // After the records of a node, before its children: as above.
  virtual void OnEndDrawInstanceNode(UlvDrawObjectInfo& info) = 0;
  // Before a display block is drawn, with the frame's draw-lines flag, the
  // use-colour flag and the block colour (each in and out): a stop without
  // default leaves the block colour unapplied.
  virtual void OnSetupBlockColor(UlvDrawObjectInfo& info, bool& drawLines, bool& useColor, UlvColorF& color) = 0;
  // After the colour, before the block's stipple, with the stipple type and
  // enable flag (in and out): a stop without default leaves the block
  // undrawn and ends its draw with the result (bool).
  virtual void OnSetupBlockStipple(UlvDrawObjectInfo& info, uint32_t& stippleType, bool& stippleOn) = 0;
  // At the start of the drawer's SetupColor, with its arguments: a stop
  // without default makes the result (bool) its answer.
  virtual void OnSetupElementColor(UlvDrawObjectInfo& info, uint32_t& color, uint32_t& lastColor, uint32_t kind,
                                   uint32_t id, const UlvInstColorInfo& instanceColor,
                                   const UlvColor& elementColor) = 0;
  // At the start of the drawer's DrawEdge and DrawFace, with their
  // arguments: a stop without default leaves the element undrawn.
  virtual void OnDrawEdgeElement(UlvDrawObjectInfo& info, const UlvEdgeDispLine& edge, uint32_t treeRecordId,
                                 uint32_t id) = 0;
  virtual void OnDrawFaceElement(UlvDrawObjectInfo& info, const UlvFaceDispPolygon& face, uint32_t treeRecordId,
                                 uint32_t id) = 0;
  // At the start of the drawer's DrawSelected, with its pixel size, the
  // list of the records to highlight, the pulse-pass flag and the glow alpha
  // factor: a stop without default makes the result (bool) its answer.
  virtual void OnDrawHighlight(UlvDrawObjectInfo& info, float pixelSize, std::list<st_SelectedFaceEdge*>& records,
                               bool pulsePass, float alphaFactor) = 0;
  // Once while the tree overlay builds a model's display data, with its
  // records (which the hook may change): a stop without default ends the
  // build step there.
  virtual void OnBuildTreeData(UlvDrawObjectInfo& info, std::vector<UlvAssemblyTreeData>& records) = 0;
  // After a simple pick, with its hits by depth: a stop without default
  // makes the pick return the result (long).
  virtual void OnSimplePickResult(UlvDrawObjectInfo& info, std::multimap<double, UlvSimpleSelection>& hits) = 0;
  // Never called by the library.
  virtual void OnReserved17(UlvDrawObjectInfo& info) = 0;

  // The drawer's highlight routines for a record of the host's (a null
  // glow offset draws the plain lines).
  static void DrawSelectedEdge(UlvOpenGLDraw* drawer, st_SelectedFaceEdge& record, float* glowOffset);
  static void DrawSelectedFaceBorder(UlvOpenGLDraw* drawer, st_SelectedFaceEdge& record, float* glowOffset);
  static void DrawSelectedFace(UlvOpenGLDraw* drawer, st_SelectedFaceEdge& record);
  // The pick frame's box test of eight corners.
  static bool IsMMBPicked(UlvOpenGLDraw* drawer, const st_PickCheckInfo& check, const float corners[8][3]);
  static void CalcIsTinySelectedFaceEdge(UlvOpenGLDraw* drawer, float lineWidth, st_SelectedFaceEdge& record);
  // Text bitmaps and glyph display lists.
  static UlvStringBitmap* CreateStringBitmap(UlvOpenGLDraw* drawer, const std::vector<CString>& lines,
                                             double height);
  static void DrawBitmap(UlvOpenGLDraw* drawer, const uint8_t* bits, int32_t width, int32_t height,
                         const float position[3], bool inFront);
  static UlvStringBitmap* DrawStringBitmap(UlvOpenGLDraw* drawer, const std::vector<CString>& lines,
                                           const float position[3], double height, bool inFront);
  static bool GetPolygonStringDispList(UlvOpenGLDraw* drawer, CDC* dc, const CString& text,
                                       std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>>& glyphs);
  // The drawer's own IsObscureHighlight.
  static bool IsObscureHighlight(UlvOpenGLDraw* drawer);

 protected:
  // Lets the chain go on: sets continue.
  void DoDefault(UlvDrawObjectInfo& info) { info.m_bContinue = true; }
};

}  // namespace ulv
