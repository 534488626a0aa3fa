// Bases for the host hook objects of tests and benchmarks: every slot does
// nothing (so the chain goes on) and CreateForView makes no clone. A test
// derives and overrides the slots it watches. And a counting host symbol.
// Header-only.
#pragma once

#include "document/draw_object.h"
#include "document/symbol.h"
#include "document/view_action.h"

namespace ulv::test {

// The parameters go unnamed because the bodies read none of them. A derived slot replaces an empty
// body, so it has no base call to make.
class NullViewAction : public UlvViewAction {
 public:
  // Null hands over no object, so the caller gets nothing to own or delete.
  UlvViewAction* CreateForView(UlvViewActionInfo&) override { return nullptr; }
  void OnReserved2(UlvViewActionInfo&) override {}
  void OnReserved3(UlvViewActionInfo&) override {}
  void OnReserved4(UlvViewActionInfo&) override {}
  void OnDrawFinished(UlvViewActionInfo&) override {}
  void OnTreePositionChanged(UlvViewActionInfo&) override {}
  void OnModelTreePositionChanged(UlvViewActionInfo&) override {}
  void OnReserved8(UlvViewActionInfo&) override {}
  void OnSnapShot(UlvViewActionInfo&) override {}
  void OnUndo(UlvViewActionInfo&) override {}
  void OnReserved11(UlvViewActionInfo&) override {}
  void OnCalcMMBox(UlvViewActionInfo&) override {}
};

// Several slots take non-const references through which an override can change the draw; the empty
// bodies leave them as the caller set them.
class NullDrawObject : public UlvDrawObject {
 public:
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return nullptr; }
  void OnDrawOverlay(UlvDrawObjectInfo&) override {}
  void OnDrawTreeThumbnails(UlvDrawObjectInfo&) override {}
  void OnBeginDrawModel(UlvDrawObjectInfo&) override {}
  void OnDrawInstanceRecord(UlvDrawObjectInfo&, const UlvInstanceData&, uint32_t) override {}
  void OnBeginDrawInstanceNode(UlvDrawObjectInfo&) override {}
  void OnEndDrawInstanceRecord(UlvDrawObjectInfo&, const UlvInstanceData&, const UlvParentInstancePathInfo&,
                               uint64_t) override {}
  void OnEndDrawInstanceNode(UlvDrawObjectInfo&) override {}
  // Both flags and the colour keep the caller's values; a test that recolours blocks overrides
  // this and writes through the references.
  void OnSetupBlockColor(UlvDrawObjectInfo&, bool&, bool&, UlvColorF&) override {}
  void OnSetupBlockStipple(UlvDrawObjectInfo&, uint32_t&, bool&) override {}
  void OnSetupElementColor(UlvDrawObjectInfo&, uint32_t&, uint32_t&, uint32_t, uint32_t, const UlvInstColorInfo&,
                           const UlvColor&) override {}
  void OnDrawEdgeElement(UlvDrawObjectInfo&, const UlvEdgeDispLine&, uint32_t, uint32_t) override {}
  void OnDrawFaceElement(UlvDrawObjectInfo&, const UlvFaceDispPolygon&, uint32_t, uint32_t) override {}
  void OnDrawHighlight(UlvDrawObjectInfo&, float, std::list<st_SelectedFaceEdge*>&, bool, float) override {}
  // The caller's node list comes by reference, so an override can edit it in place.
  void OnBuildTreeData(UlvDrawObjectInfo&, std::vector<UlvAssemblyTreeData>&) override {}
  void OnSimplePickResult(UlvDrawObjectInfo&, std::multimap<double, UlvSimpleSelection>&) override {}
  void OnReserved17(UlvDrawObjectInfo&) override {}
};

// A host symbol that counts its draws and, when asked to, refuses captures.
class CountingSymbol : public UlvSymbol {
 public:
  explicit CountingSymbol(bool onCapture) : m_bOnCapture(onCapture) {}
  // Gives the constructor's answer each time; false is how the symbol declines to be drawn into a
  // capture.
  bool IsDrawOnCapture() override { return m_bOnCapture; }
  // Goes up by one per OnDraw call and is not reset here, so a test that draws more than once
  // compares differences.
  int draws = 0;

 protected:
  // Returns true without drawing; the count covers the calls that get as far as this method.
  bool OnDraw() override {
    ++draws;
    return true;
  }

 private:
  bool m_bOnCapture;
};

}  // namespace ulv::test
