// The drawer's picking and highlight members as tests and benchmarks reach
// them.
#pragma once

#include <cstdint>

#include "render/open_gl_draw.h"
#include "render/pick.h"

namespace ulv {

// Forwards static calls to the private picking and highlight members of UlvOpenGLDraw. For
// picking, SetupPickCheckInfo works on a check record that the hit tests then take; a hit test
// hands back its point, and KeepPickResult takes such a point together with the ids of what was
// hit. The highlight calls work on record lists that the caller owns and passes by reference.
struct UlvOpenGLDrawPickTestPeer {
  using D = UlvOpenGLDraw;

  static void SetupPickCheckInfo(D& d, st_PickCheckInfo& check) { d.SetupPickCheckInfo(check); }
  static bool IsFacePicked(D& d, const UlvFaceDispPolygon& face, st_PickCheckInfo& check, double point[3]) {
    return d.IsFacePicked(face, check, point);
  }
  // Besides the point this hands back a triangle number, which KeepPickResult takes as its last
  // argument.
  static bool IsMTriSectionPicked(D& d, const UlvMTriSection& section, st_PickCheckInfo& check, double point[3],
                                  uint64_t& triangle) {
    return d.IsMTriSectionPicked(section, check, point, triangle);
  }
  static bool IsEdgePicked(D& d, const UlvEdgeDispLine& edge, st_PickCheckInfo& check, double point[3]) {
    return d.IsEdgePicked(edge, check, point);
  }
  static bool IsPolylinePicked(D& d, const UlvPolyline& polyline, st_PickCheckInfo& check, double point[3]) {
    return d.IsPolylinePicked(polyline, check, point);
  }
  static bool IsMMBPicked(D& d, const st_PickCheckInfo& check, const float corners[8][3]) {
    return d.IsMMBPicked(check, corners);
  }
  // The same test for a flat run of floats with a count, where the overload above takes exactly
  // eight corners.
  static bool IsMMBPicked(D& d, const st_PickCheckInfo& check, const float* points, uint64_t count) {
    return d.IsMMBPicked(check, points, count);
  }
  // The last two arguments matter to a hit in a triangle section; other callers can leave them at
  // 0.
  static bool KeepPickResult(D& d, const st_PickCheckInfo& check, uint32_t kind, uint64_t id,
                             uint64_t blockPosition, uint32_t treeKey, const double point[3],
                             uint64_t sectionIndex = 0, uint64_t triangle = 0) {
    return d.KeepPickResult(check, kind, id, blockPosition, treeKey, point, sectionIndex, triangle);
  }

  static bool DrawSelected(D& d, float pixelSize, UlvDrawInfo::HighlightList& records, bool pulsePass,
                           float alphaFactor) {
    return d.DrawSelected(pixelSize, records, pulsePass, alphaFactor);
  }
  static void CalcIsTinySelectedFaceEdge(D& d, float pixelSize, st_SelectedFaceEdge& record) {
    d.CalcIsTinySelectedFaceEdge(pixelSize, record);
  }
  static void AddMMBox(D& d, UlvDrawInfo::HighlightList& records, bool add) { d.AddMMBox(records, add); }
  static void AddSharedInstanceMMBox(D& d, UlvDrawInfo::HighlightList& records) {
    d.AddSharedInstanceMMBox(records);
  }
  static void AddMMBoxImpl(D& d, const UlvMMBox& box, UlvDrawInfo::HighlightList& records) {
    d.AddMMBoxImpl(box, records);
  }
};

}  // namespace ulv
