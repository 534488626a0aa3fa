// The selection highlight: records of selected elements drawn over the
// model as a fill, wide smoothed lines, a glow and a stippled pass through
// whatever hides them.
#include "render/selection_highlight.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "document/draw_object.h"
#include "document/selection_manager.h"
#include "document/view_interface.h"
#include "foundation/mm_box.h"
#include "outofcore/disp_data_object.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "render/string_bitmap.h"
#include "render/triangle_walk.h"

namespace ulv {

namespace {

using RecordList = std::list<st_SelectedFaceEdge*>;

// A record's box is tiny under this many pixels on every axis; the cross
// then reaches this far from its centre along each axis.
constexpr double kTinyPixels = 5.0;
// The size doubles as the test that a cross has been built: the drawing methods take m_vCross as
// valid only when it holds exactly this many floats.
constexpr size_t kCrossFloats = 18;  // three segments, six points
// Line stipple patterns of the hidden parts, polygon stipple fill type.
constexpr uint16_t kHiddenPattern = 0x00FF;
// 0x00FF draws eight pixels and leaves out eight; 0x2222 draws one pixel in four, so unstyled
// records look finer.
constexpr uint16_t kHiddenUnstyledPattern = 0x2222;
constexpr uint32_t kHiddenFillType = 50;
// 23 floats place a poly string.
constexpr size_t kPlacementFloats = 23;

// The vertices a record's arrays hold; with normals, those that have one too.
uint64_t HeldVertices(const st_SelectedFaceEdge& r, bool withNormals) {
  // The declared count is only an upper limit: 10 declared vertices with 27 floats give 9, and
  // with only 24 normal floats 8. Code that indexes the arrays must use this number, not
  // m_uVertexCount.
  uint64_t n = std::min<uint64_t>(r.m_uVertexCount, r.m_vVertex.size() / 3);
  if (withNormals) n = std::min<uint64_t>(n, r.m_vNormal.size() / 3);
  return n;
}
uint64_t HeldLinePoints(const st_SelectedFaceEdge& r) {
  return std::min<uint64_t>(r.m_uLinePointCount, r.m_vLinePoint.size() / 3);
}
// True for an empty list, so a caller that needs at least one index has to test for that itself.
bool AllBelow(const std::vector<uint32_t>& indices, uint64_t count) {
  return std::all_of(indices.begin(), indices.end(), [count](uint32_t i) { return i < count; });
}

bool HasBorder(const st_SelectedFaceEdge& r) { return !r.m_vBorder.empty(); }
bool HasLinePoints(const st_SelectedFaceEdge& r) { return HeldLinePoints(r) != 0; }
bool IsPlainEdge(const st_SelectedFaceEdge& r) { return HasLinePoints(r) && !r.m_bBoxEdge; }
// With a repeated index two sides of the triangle are the same line: (5, 5, 7) gives 5-5, 5-7 and
// 7-5, and the odd-count rule of UlvCalcBorderLines would cancel 5-7. Such records therefore keep
// each distinct line.
bool KeepsEveryTriangleEdge(uint32_t shapeFlags) {
  return (shapeFlags & (st_SelectedFaceEdge::s_iShapeTwoEqual | st_SelectedFaceEdge::s_iShapeThreeEqual)) != 0;
}

// A pure translation (its classification known).
EFixedMatrix4 Translation(double x, double y, double z) {
  EMatrix4 m;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return EFixedMatrix4(m, EFixedMatrix4::s_iIdentityFlags);
}

// The border scratch: one array of packed pairs reused by every record (one
// of more than kKeptPairs is let go after use).
constexpr size_t kKeptPairs = size_t{1} << 20;
// One array per thread, so threads need no lock. It still holds the pairs of the last call, so a
// user has to clear it first.
std::vector<uint64_t>& PairScratch() {
  static thread_local std::vector<uint64_t> pairs;
  return pairs;
}

}  // namespace

// ---------------------------------------------------------------- records

void UlvSetSelectedFace(st_SelectedFaceEdge& record, const EFixedMatrix4& matrix, const UlvFaceDispPolygon& face,
                        uint32_t shapeFlags, uint32_t style, const UlvAdditionalData* attributes) {
  // Starting from a fresh record drops the border, cross and host flags of an earlier use. The
  // border matters most: DrawSelectedImpl computes it only while it is empty, so a stale one would
  // be drawn with the new vertices.
  record = st_SelectedFaceEdge();
  record.m_Matrix = matrix;
  record.m_uShapeFlags = shapeFlags;
  record.m_uStyle = style;
  if (attributes != nullptr) record.m_Attributes = *attributes;
  // The counts are taken over unchecked; HeldVertices and the drawing methods cap them by the
  // array sizes later.
  record.m_uVertexCount = face.vertexNum;
  record.m_uTriangleCount = face.triangleNum;
  record.m_vVertex = face.coords;
  record.m_vNormal = face.normals;
  record.m_vIndex = face.indices;
}

void UlvSetSelectedLine(st_SelectedFaceEdge& record, const EFixedMatrix4& matrix, const UlvEdgeDispLine& line,
                        uint32_t style, const UlvAdditionalData* attributes) {
  // The shape flags stay 0 after this reset, which makes DrawSelectedEdge join the points as one
  // strip.
  record = st_SelectedFaceEdge();
  record.m_Matrix = matrix;
  record.m_uStyle = style;
  if (attributes != nullptr) record.m_Attributes = *attributes;
  record.m_uLinePointCount = line.vertexNum;
  record.m_vLinePoint = line.coords;
}

// Turns each triangle into three separate segments, six points in all, so a side shared by two
// triangles is stored twice. The segments flag is needed because a strip would also join the end
// of one triangle to the start of the next.
void UlvSetSelectedWireframe(st_SelectedFaceEdge& record, const EFixedMatrix4& matrix,
                             const UlvFaceDispPolygon& triangles, uint32_t style, const UlvAdditionalData* attributes) {
  record = st_SelectedFaceEdge();
  record.m_Matrix = matrix;
  record.m_uShapeFlags = st_SelectedFaceEdge::s_iShapeSegments;
  record.m_uStyle = style;
  if (attributes != nullptr) record.m_Attributes = *attributes;
  const uint64_t held = std::min<uint64_t>(triangles.vertexNum, triangles.coords.size() / 3);
  const float* coords = triangles.coords.data();
  std::vector<float>& points = record.m_vLinePoint;
  UlvForEachTriangle(triangles.indices.data(), triangles.indices.size(), triangles.triangleNum,
                     [&](uint32_t a, uint32_t b, uint32_t c, uint64_t) {
                       // A triangle with one corner out of range is left out whole, so the points
                       // stay in complete pairs.
                       if (a >= held || b >= held || c >= held) return;
                       for (const uint32_t corner : {a, b, b, c, c, a}) {
                         // The corner is widened to 64 bits before the multiplication, since three
                         // times a large 32-bit index would wrap.
                         points.insert(points.end(), coords + 3 * uint64_t{corner}, coords + 3 * uint64_t{corner} + 3);
                       }
                     });
  // Counted from what was stored, so skipped triangles are not included.
  record.m_uLinePointCount = static_cast<uint32_t>(points.size() / 3);
}

void UlvCalcBorderLines(const uint32_t* indices, uint64_t indexCount, uint64_t triangleCount, uint64_t vertexCount,
                        bool keepShared, std::vector<uint32_t>& border) {
  border.clear();
  // Each line as (smaller << 32 | larger), sorted: equal lines fall
  // together, and a run's length says how often the line was met.
  std::vector<uint64_t>& pairs = PairScratch();
  pairs.clear();
  pairs.reserve(indexCount);
  // Direction is dropped so that neighbours match: 7-3 and 3-7 both become 3 in the high half and
  // 7 in the low half.
  auto line = [](uint32_t a, uint32_t b) {
    return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
  };
  UlvForEachTriangle(indices, indexCount, triangleCount, [&](uint32_t a, uint32_t b, uint32_t c, uint64_t) {
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
    pairs.push_back(line(a, b));
    pairs.push_back(line(b, c));
    pairs.push_back(line(c, a));
  });
  std::sort(pairs.begin(), pairs.end());
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i + 1;
    while (j < pairs.size() && pairs[j] == pairs[i]) ++j;
    // Met an odd number of times: toggled in; shared lines cancel out.
    if (keepShared || (j - i) % 2 == 1) {
      border.push_back(static_cast<uint32_t>(pairs[i] >> 32));
      border.push_back(static_cast<uint32_t>(pairs[i]));
    }
    // Jumps to the next run of equal lines; the loop header has no step of its own.
    i = j;
  }
  // Clearing would keep the capacity, so swapping with an empty vector is what gives the memory
  // back. The limit of 2^20 pairs is 8 MiB per thread.
  if (pairs.capacity() > kKeptPairs) std::vector<uint64_t>().swap(pairs);
}

// Limits the widths by what GL offers, by 10 pixels and by 2% of the shorter viewport side, though
// that last limit never goes below 2. A GL range of 0.5 to 64 in a 1001 x 401 viewport gives
// minimum 1, maximum 0.02 * 400 = 8 and range 7. If GL offers only width 1, range is 0 and every
// width derived from it is 1.
UlvHighlightLineWidth UlvGetHighlightLineWidth(const float glRange[2], int32_t viewportWidth,
                                               int32_t viewportHeight) {
  UlvHighlightLineWidth w;
  w.minimum = std::max(glRange[0], 1.0f);
  w.maximum = std::min(glRange[1], 10.0f);
  const float side = static_cast<float>(std::min(viewportWidth - 1, viewportHeight - 1));
  w.maximum = std::min(w.maximum, std::max(2.0f, 0.02f * side));
  w.range = w.maximum - w.minimum;
  return w;
}

// ---------------------------------------------------------------- drawing

const DrawColorRecord& UlvOpenGLDraw::GetHighlightColorSet(uint32_t style) const {
  // Static because a reference is returned and has to outlive the call.
  static const DrawColorRecord kDefaultSet;
  const std::vector<DrawColorRecord>& sets = m_DrawInfo.m_Settings.m_vDrawColorRecord;
  if (sets.empty()) return kDefaultSet;
  // An unknown style falls back to set 0, the same rule DrawSelected uses when it sorts the
  // records.
  return style < sets.size() ? sets[style] : sets[0];
}

// Sorts the records by colour set and section plane state and passes each group to
// DrawSelectedImpl. Hooks of the view come first and can end the drawing, in which case their
// result is returned. The working lists hold pointers into records, so that list must keep its
// elements in place until the method returns.
bool UlvOpenGLDraw::DrawSelected(float pixelSize, UlvDrawInfo::HighlightList& records, bool pulsePass,
                                 float alphaFactor) {
  RecordList all;
  for (st_SelectedFaceEdge& record : records) all.push_back(&record);
  if (m_pView != nullptr) {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    const bool goOn = UlvCallHookChain(m_pView->GetDrawObjects(), info, [&](UlvDrawObject* hook, auto& i) {
      hook->OnDrawHighlight(i, pixelSize, all, pulsePass, alphaFactor);
    });
    if (!goOn) return info.GetBoolResult();
  }
  if (all.empty()) return true;

  // Two lists per colour set and two for the host's unstyled records: with
  // the section planes on, and off.
  const size_t setCount = std::max<size_t>(m_DrawInfo.m_Settings.m_vDrawColorRecord.size(), 1);
  std::vector<RecordList> clipOn(setCount), clipOff(setCount);
  RecordList unstyledOn, unstyledOff;
  for (st_SelectedFaceEdge* record : all) {
    // The hooks were given this list before it is sorted, so its entries are tested for null here.
    if (record == nullptr) continue;
    if (record->m_bUnstyled) {
      (record->m_bClipPlanesOff ? unstyledOff : unstyledOn).push_back(record);
      continue;
    }
    // With three sets, a record of style 7 lands in set 0.
    const size_t set = record->m_uStyle < setCount ? record->m_uStyle : 0;
    (record->m_bClipPlanesOff ? clipOff : clipOn)[set].push_back(record);
  }

  bool ok = true;
  auto drawWithPlanesOff = [&](RecordList& list, uint32_t style, bool unstyled) {
    // Leaves before the guard is made, so an empty group does not switch the planes off and on
    // again.
    if (list.empty()) return;
    UlvAutoRestore_ClipPlane planesOff(m_OpenGLStatus, false);
    // The call stands before "&& ok" on purpose: the other way round, one failed group would keep
    // all later ones from being drawn.
    ok = DrawSelectedImpl(pixelSize, list, pulsePass, alphaFactor, style, unstyled) && ok;
  };
  // Runs from the last set down to 0, so where highlights coincide set 0 is drawn last and ends up
  // on top. The test comes before the decrement because size_t cannot go below zero.
  for (size_t set = setCount; set-- > 0;) {
    const auto style = static_cast<uint32_t>(set);
    ok = DrawSelectedImpl(pixelSize, clipOn[set], pulsePass, alphaFactor, style, false) && ok;
    drawWithPlanesOff(clipOff[set], style, false);
  }
  // A pulse pass draws only the glow, and unstyled records have none.
  if (!pulsePass) {
    ok = DrawSelectedImpl(pixelSize, unstyledOn, pulsePass, alphaFactor, 0, true) && ok;
    drawWithPlanesOff(unstyledOff, 0, true);
  }
  return ok;
}

// Draws one group in a fixed order: fill, solid lines, glow, then the stippled pass without depth
// test. A pulse pass is reduced to the glow, an unstyled group to the stippled pass. The steps
// share GL state through guards that last to the end of the method, so moving a step also changes
// the state it is drawn in.
bool UlvOpenGLDraw::DrawSelectedImpl(float pixelSize, RecordList& records, bool pulsePass, float alphaFactor,
                                     uint32_t style, bool unstyled) {
  if (records.empty()) return true;
  UlvOpenGLStatus& gl = m_OpenGLStatus;
  UlvAutoRestore_VertexArray vertexArray(gl, true);

  for (st_SelectedFaceEdge* r : records) {
    // The border is computed once and then kept in the record. Code that changes the indices or
    // the shape flags later has to empty m_vBorder, or the old lines stay.
    if (r->m_vBorder.empty() && HeldVertices(*r, false) != 0) {
      UlvCalcBorderLines(r->m_vIndex.data(), r->m_vIndex.size(), r->m_uTriangleCount, HeldVertices(*r, false),
                         KeepsEveryTriangleEdge(r->m_uShapeFlags), r->m_vBorder);
    }
  }
  // Repeated for every drawing because the result depends on pixelSize, which changes with the
  // zoom.
  for (st_SelectedFaceEdge* r : records) CalcIsTinySelectedFaceEdge(pixelSize, *r);

  // The highlight repeats the model's own geometry and so lies at equal depth; a strict "less"
  // test would reject it.
  UlvAutoRestore_SetDepthFunc depthFunc(gl, GL_LEQUAL);
  UlvAutoRestore_LineSmooth lineSmooth(gl, true);
  const DrawColorRecord& colors = GetHighlightColorSet(style);
  const bool lift = m_DrawInfo.IsDrawTreeThumbnail();
  // Each pass's records, by what they hold.
  auto forEach = [&](bool (*has)(const st_SelectedFaceEdge&), auto&& draw) {
    for (st_SelectedFaceEdge* r : records) {
      if (has(*r)) draw(*r);
    }
  };
  // forEach takes a plain function pointer, so these tests must not capture anything.
  auto isBoxEdge = [](const st_SelectedFaceEdge& r) { return r.m_bBoxEdge; };
  auto hasPolyString = [](const st_SelectedFaceEdge& r) { return !r.m_vPolyString.empty(); };
  auto hasScreenString = [](const st_SelectedFaceEdge& r) { return !r.m_vScreenString.empty(); };

  if (!pulsePass && !unstyled) {
    gl.SetMaterialColor(colors.m_uHighlightFaceColor, lift);
    UlvAutoRestore_NormalArray normalArray(gl, true);
    forEach([](const st_SelectedFaceEdge& r) { return r.m_uVertexCount != 0; },
            [&](st_SelectedFaceEdge& r) { DrawSelectedFace(r); });
  }

  // These start values remain if the query fails, and then lead to a width of 1 throughout.
  GLfloat glRange[2] = {0.0f, 1.0f};
  glGetFloatv(GL_LINE_WIDTH_RANGE, glRange);
  const UlvHighlightLineWidth width =
      UlvGetHighlightLineWidth(glRange, m_DrawInfo.m_Viewport.Width(), m_DrawInfo.m_Viewport.Height());
  const float minimum = width.minimum;
  const float range = width.range;

  // Lasts to the end of the method, so the lines and strings below show their plain colours. The
  // fill has to come before it to be drawn under the caller's lighting.
  UlvAutoRestore_Light lighting(gl, false);
  // Sets the width that is already current; its purpose is to restore it after the SetLineWidth
  // calls below.
  UlvAutoRestore_LineWidth lineWidth(gl, gl.m_fLineWidth);
  // One pass of plain lines: face borders, then each record's edge and
  // strings, then box edges; in the colour set's colours, or each record in
  // its own colour.
  auto linePass = [&](float lines, float boxes, bool ownColors) {
    auto color = [&](const st_SelectedFaceEdge& r) {
      if (ownColors) gl.SetColor(r.m_uOwnColor, lift);
    };
    gl.SetLineWidth(lines);
    if (!ownColors) gl.SetColor(colors.m_HighlightFaceBorderColor, lift);
    forEach(HasBorder, [&](st_SelectedFaceEdge& r) {
      color(r);
      DrawSelectedFaceBorder(r, nullptr);
    });
    if (!ownColors) gl.SetColor(colors.m_HighlightEdgeColor, lift);
    for (st_SelectedFaceEdge* r : records) {
      // Box edges also hold line points; IsPlainEdge leaves them out here because they follow
      // below with their own width and colour.
      const bool edge = IsPlainEdge(*r);
      const bool polyStrings = hasPolyString(*r);
      const bool screenStrings = hasScreenString(*r);
      if (edge || polyStrings || screenStrings) color(*r);
      if (edge) DrawSelectedEdge(*r, nullptr);
      if (polyStrings) DrawSelectedPolyString(*r, nullptr);
      if (screenStrings) DrawSelectedScreenString(*r, nullptr);
    }
    gl.SetLineWidth(boxes);
    if (!ownColors) gl.SetColor(colors.m_HighlightMMBoxColor, lift);
    forEach(isBoxEdge, [&](st_SelectedFaceEdge& r) {
      color(r);
      DrawSelectedEdge(r, nullptr);
    });
  };

  // With minimum 1 and range 7 the lines are 3.1 wide and the boxes 2.05; the stippled pass below
  // uses 1.7 and 1.35.
  if (!pulsePass && !unstyled) linePass(minimum + 0.3f * range, minimum + 0.15f * range, false);

  // The glow copies lie at different depths, and one that wrote its depth would hide those behind
  // it. The solid lines above are drawn before this takes effect.
  UlvAutoRestore_SetDepthMask depthMask(gl, false);

  // The glow: three passes of copies moved by a shrinking offset.
  if (!unstyled && IsObscureHighlight()) {
    for (int k = 0; k < 3; ++k) {
      // The factors are 0.75, 0.525 and 0.3, so a maximum width of 8 gives offsets of 6, 4.2 and
      // 2.4 pixels, turned into lengths by pixelSize.
      float g = (0.75f - 0.225f * static_cast<float>(k)) * width.maximum * pixelSize;
      gl.SetLineWidth(width.maximum);
      gl.SetColor(colors.m_HighlightFaceBorderBlurColor, alphaFactor, lift);
      forEach(HasBorder, [&](st_SelectedFaceEdge& r) { DrawSelectedFaceBorder(r, &g); });
      gl.SetColor(colors.m_HighlightEdgeBlurColor, alphaFactor, lift);
      forEach(IsPlainEdge, [&](st_SelectedFaceEdge& r) { DrawSelectedEdge(r, &g); });
      gl.SetColor(colors.m_HighlightEdgeBlurColor, alphaFactor * 0.5f, lift);
      forEach(hasPolyString, [&](st_SelectedFaceEdge& r) { DrawSelectedPolyString(r, &g); });
      gl.SetColor(colors.m_HighlightEdgeBlurColor, alphaFactor * 2.0f, lift);
      forEach(hasScreenString, [&](st_SelectedFaceEdge& r) { DrawSelectedScreenString(r, &g); });
      gl.SetLineWidth(minimum + 0.5f * range);
      gl.SetColor(colors.m_HighlightMMBoxBlurColor, alphaFactor, false);
      forEach(isBoxEdge, [&](st_SelectedFaceEdge& r) { DrawSelectedEdge(r, &g); });
    }
  }

  // The hidden parts, stippled through whatever lies in front.
  if (!pulsePass) {
    UlvAutoRestore_DepthTest depthTest(gl, false);
    UlvAutoRestore_LineStipple lineStipple(gl, unstyled ? kHiddenUnstyledPattern : kHiddenPattern, true);
    // Line stipple acts on lines only; this one dots the filled polygons of the poly strings. It
    // is optional so that it can be made under a condition and still last to the end of the block:
    // a guard inside the if would be undone before linePass runs.
    std::optional<UlvAutoRestore_PolygonStipple> polygonStipple;
    if (!unstyled) polygonStipple.emplace(gl, kHiddenFillType, true);
    if (unstyled) {
      linePass(1.0f, 1.0f, true);
    } else {
      linePass(minimum + 0.1f * range, minimum + 0.05f * range, false);
    }
  }
  return true;
}

// Decides whether the record is too small to be seen and, if so, builds the cross drawn in its
// place. The box is measured in model coordinates, so the pixel limit is converted to them: with
// pixelSize 0.1 and a matrix that scales by 2, t is 5 * 0.1 / 2 = 0.25.
void UlvOpenGLDraw::CalcIsTinySelectedFaceEdge(float pixelSize, st_SelectedFaceEdge& record) {
  const ECoord3 origin = ECoord3(0.0, 0.0, 0.0) * record.m_Matrix;
  const ECoord3 unitX = ECoord3(1.0, 0.0, 0.0) * record.m_Matrix;
  // Measured along x alone, so it stands for all axes only if the matrix scales evenly. The lower
  // limit keeps the division below from dividing by zero.
  const double scale = std::max(origin.Distance(unitX), 1e-6);
  UlvMMBox box(nullptr);
  const uint64_t vertices = HeldVertices(record, false);
  for (uint64_t i = 0; i < vertices; ++i) {
    box.Grow(record.m_vVertex[3 * i], record.m_vVertex[3 * i + 1], record.m_vVertex[3 * i + 2]);
  }
  const uint64_t points = HeldLinePoints(record);
  for (uint64_t i = 0; i < points; ++i) {
    box.Grow(record.m_vLinePoint[3 * i], record.m_vLinePoint[3 * i + 1], record.m_vLinePoint[3 * i + 2]);
  }
  // Five pixels in the record's model units.
  const double t = kTinyPixels * pixelSize / scale;
  bool small = true;
  for (int axis = 0; axis < 3; ++axis) {
    // All three axes must be under the limit: with t = 0.25 a box of 0.1 x 0.1 x 0.3 is not small.
    // The negated form makes a NaN count as not small.
    if (!(static_cast<double>(box.Max()[axis]) < static_cast<double>(box.Min()[axis]) + t)) small = false;
  }
  if (!small) {
    // A record with a repeated index is marked tiny at any size, which makes DrawSelectedFace
    // leave out its fill. DrawSelectedFaceBorder has an exception for it.
    record.m_bTiny = KeepsEveryTriangleEdge(record.m_uShapeFlags);
    return;
  }
  // Three segments of length 2t through the box centre, along x, y and z.
  record.m_vCross.assign(kCrossFloats, 0.0f);
  for (int axis = 0; axis < 3; ++axis) {
    for (int end = 0; end < 2; ++end) {
      float* p = &record.m_vCross[6 * axis + 3 * end];
      for (int k = 0; k < 3; ++k) {
        const double centre = (static_cast<double>(box.Min()[k]) + box.Max()[k]) / 2.0;
        // Only the coordinate along the segment's own axis moves: with centre (1, 2, 3) and t =
        // 0.25 the first segment runs from (0.75, 2, 3) to (1.25, 2, 3).
        p[k] = static_cast<float>(k == axis ? centre + (end == 0 ? -t : t) : centre);
      }
    }
  }
  record.m_bTiny = true;
}

// Needs a normal for each vertex it uses; without normals no vertex counts as held and nothing is
// drawn.
void UlvOpenGLDraw::DrawSelectedFace(st_SelectedFaceEdge& record) {
  if (record.m_bTiny) return;
  const uint64_t vertices = HeldVertices(record, true);
  // GL reads these arrays without checking bounds, so a single index out of range drops the whole
  // fill.
  if (vertices == 0 || !AllBelow(record.m_vIndex, vertices)) return;
  // Splits the indices into triangles and strip tail: 2 triangles with 10 indices draw 6 as
  // triangles and the last 4 as a strip of two more.
  const uint64_t listed = std::min<uint64_t>(record.m_uTriangleCount, record.m_vIndex.size() / 3);
  UlvOpenGLStatus& gl = m_OpenGLStatus;
  UlvAutoRestore_VertexArray vertexArray(gl, true);
  UlvAutoRestore_NormalArray normalArray(gl, true);
  UlvAutoRestore_PushModelViewMatrix matrix(gl, record.m_Matrix);
  glVertexPointer(3, GL_FLOAT, 0, record.m_vVertex.data());
  glNormalPointer(GL_FLOAT, 0, record.m_vNormal.data());
  if (listed != 0) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(3 * listed), GL_UNSIGNED_INT, record.m_vIndex.data());
  }
  if (record.m_vIndex.size() > 3 * listed) {
    glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(record.m_vIndex.size() - 3 * listed), GL_UNSIGNED_INT,
                   record.m_vIndex.data() + 3 * listed);
  }
}

// Runs draw once under the record's matrix or, with a glow offset, eight times, moved to the
// corners of a cube. The bits of copy choose the signs of x, y and z: copy 5 is moved by (+g, -g,
// +g).
template <class DrawCopy>
void UlvOpenGLDraw::DrawRecordCopies(const st_SelectedFaceEdge& record, const float* glowOffset, DrawCopy&& draw) {
  UlvAutoRestore_PushModelViewMatrix matrix(m_OpenGLStatus, record.m_Matrix);
  if (glowOffset == nullptr) {
    draw();
    return;
  }
  const double g = *glowOffset;
  for (int copy = 0; copy < 8; ++copy) {
    // Popped at the end of each turn, so the offsets do not add up.
    UlvAutoRestore_PushModelViewMatrix moved(m_OpenGLStatus, Translation((copy & 4) != 0 ? g : -g,
                                                                         (copy & 2) != 0 ? g : -g,
                                                                         (copy & 1) != 0 ? g : -g));
    draw();
  }
}

namespace {

// The cross of a tiny record, over everything (depth writes and test off).
void DrawCross(UlvOpenGLStatus& gl, const st_SelectedFaceEdge& record) {
  // Relies on the caller having the vertex array on, the normal array off and the record's matrix
  // pushed.
  UlvAutoRestore_SetDepthMask depthMask(gl, false);
  UlvAutoRestore_DepthTest depthTest(gl, false);
  glVertexPointer(3, GL_FLOAT, 0, record.m_vCross.data());
  glDrawArrays(GL_LINES, 0, 6);
}

}  // namespace

// Draws either the cross or the border lines, never both: the cross needs its 18 floats, while a
// tiny record shows its border only if m_vCross is empty.
void UlvOpenGLDraw::DrawSelectedFaceBorder(st_SelectedFaceEdge& record, float* glowOffset) {
  // DrawSelectedImpl never asks for this, but the host can call the method directly with an
  // offset.
  if (glowOffset != nullptr && record.m_bUnstyled) return;
  const bool cross = record.m_bTiny && record.m_vCross.size() == kCrossFloats;
  // The exception for records with two equal indices: marked tiny without being small, they have
  // no cross and would otherwise not show at all.
  const bool border = !record.m_bTiny || (record.m_vCross.empty() &&
                                          (record.m_uShapeFlags & st_SelectedFaceEdge::s_iShapeTwoEqual) != 0);
  if (!cross && !border) return;
  if (border) {
    const uint64_t vertices = HeldVertices(record, false);
    const std::vector<uint32_t>& pairs = record.m_vBorder;
    // Drawn only if complete: whole pairs, each index within the vertices held.
    if (pairs.empty() || pairs.size() % 2 != 0 || !AllBelow(pairs, vertices)) return;
  }
  UlvOpenGLStatus& gl = m_OpenGLStatus;
  UlvAutoRestore_VertexArray vertexArray(gl, true);
  UlvAutoRestore_NormalArray normalArray(gl, false);
  DrawRecordCopies(record, glowOffset, [&] {
    if (cross) {
      DrawCross(gl, record);
      return;
    }
    glVertexPointer(3, GL_FLOAT, 0, record.m_vVertex.data());
    glDrawElements(GL_LINES, static_cast<GLsizei>(record.m_vBorder.size()), GL_UNSIGNED_INT,
                   record.m_vBorder.data());
  });
}

void UlvOpenGLDraw::DrawSelectedEdge(st_SelectedFaceEdge& record, float* glowOffset) {
  if (glowOffset != nullptr && record.m_bUnstyled) return;
  const bool cross = record.m_bTiny && record.m_vCross.size() == kCrossFloats;
  const uint64_t points = HeldLinePoints(record);
  // A tiny record without a cross draws nothing, and neither does one without line points.
  if (!cross && (record.m_bTiny || points == 0)) return;
  UlvOpenGLStatus& gl = m_OpenGLStatus;
  UlvAutoRestore_VertexArray vertexArray(gl, true);
  UlvAutoRestore_NormalArray normalArray(gl, false);
  // The flags must equal the segments flag exactly; together with another flag the points are
  // joined as a strip. A box edge has two points, so its strip is a single segment.
  const GLenum mode = record.m_uShapeFlags == st_SelectedFaceEdge::s_iShapeSegments ? GL_LINES : GL_LINE_STRIP;
  DrawRecordCopies(record, glowOffset, [&] {
    if (cross) {
      DrawCross(gl, record);
      return;
    }
    glVertexPointer(3, GL_FLOAT, 0, record.m_vLinePoint.data());
    glDrawArrays(mode, 0, static_cast<GLsizei>(points));
  });
}

void UlvOpenGLDraw::DrawSelectedPolyString(st_SelectedFaceEdge& record, float* glowOffset) {
  if (glowOffset != nullptr && record.m_bUnstyled) return;
  DrawRecordCopies(record, glowOffset, [&] {
    for (const st_SelectedFaceEdge::PolyString& entry : record.m_vPolyString) {
      // A shorter placement would be read past its end; bytes beyond the 23 floats are ignored.
      if (entry.m_vPlacement.size() < kPlacementFloats * sizeof(float)) continue;
      float f[kPlacementFloats];
      // Copied because a byte array must not be read through a float pointer.
      std::memcpy(f, entry.m_vPlacement.data(), sizeof f);
      // Translate, the entry's matrix, translate, scale: with row vectors
      // the scale acts first.
      EMatrix4 placement;
      // With scale 2, second translation (1, 0, 0), an identity matrix and first translation (10,
      // 0, 0), the point (1, 0, 0) goes to 2, then 3, then 13 on x.
      placement.Scale(f[22]);
      placement *= Translation(f[19], f[20], f[21]).GetMatrix();
      double m[16];
      for (int i = 0; i < 16; ++i) m[i] = f[3 + i];
      placement *= EMatrix4(m);
      placement *= Translation(f[0], f[1], f[2]).GetMatrix();
      // Glyph lists move the matrix on as they are drawn, so each entry needs its own push to
      // start from the record's matrix.
      UlvAutoRestore_PushModelViewMatrix placed(m_OpenGLStatus, EFixedMatrix4(placement));
      for (uint32_t list : entry.m_vDispList) glCallList(list);
    }
  });
}

void UlvOpenGLDraw::DrawSelectedScreenString(st_SelectedFaceEdge& record, float* glowOffset) {
  if (glowOffset != nullptr && record.m_bUnstyled) return;
  // A copy moved by (+-g, +-g, +-g) under the pushed translation is the
  // bitmap drawn at its position plus that offset.
  DrawRecordCopies(record, glowOffset, [&] {
    for (const st_SelectedFaceEdge::ScreenString& entry : record.m_vScreenString) {
      const UlvStringBitmap* bitmap = entry.m_pBitmap;
      // The record does not own the bitmap; it must still exist when the record is drawn, as only
      // null is caught here.
      if (bitmap == nullptr || bitmap->m_pBits == nullptr) continue;
      // No more rows or columns than the bitmap holds.
      const int32_t width = std::min(entry.m_iWidth, bitmap->m_iPaddedWidth);
      const int32_t height = std::min(entry.m_iHeight, bitmap->m_iHeight);
      if (width <= 0 || height <= 0) continue;
      DrawBitmap(bitmap->m_pBits, width, height, entry.m_afPosition, false);
    }
  });
}

// ---------------------------------------------------------------- selection boxes

void UlvOpenGLDraw::AddMMBox(UlvDrawInfo::HighlightList& records, bool add) {
  UlvSelectionManager* manager = m_pView != nullptr ? m_pView->GetSelectionManager() : nullptr;
  if (manager == nullptr || !add || !records.empty() || !m_DrawInfo.m_listKeptTreeHighlight.empty()) return;
  if (manager->GetFaceEdgeNumSelected() != 0 || manager->GetNumSelected() == 0) return;
  const UlvOpenGLDrawAssemblyTree* tree = manager->GetCurSelectedTree();
  // The selection may belong to another model than the one this drawer shows.
  if (tree == nullptr || tree->GetModelStatus() != m_DrawInfo.m_pModel) return;
  AddMMBoxImpl(manager->GetSelectedInstanceMMBox(), records);
}

// Unlike AddMMBox, adds its boxes even when records already holds some.
void UlvOpenGLDraw::AddSharedInstanceMMBox(UlvDrawInfo::HighlightList& records) {
  UlvSelectionManager* manager = m_pView != nullptr ? m_pView->GetSelectionManager() : nullptr;
  if (manager == nullptr) return;
  std::vector<UlvMMBox> boxes;
  manager->GetSelectedSharedInstanceMMBox(boxes);
  for (const UlvMMBox& box : boxes) AddMMBoxImpl(box, records);
}

void UlvOpenGLDraw::AddMMBoxImpl(const UlvMMBox& box, UlvDrawInfo::HighlightList& records) {
  // A maximum below the minimum marks an empty box, which gets no edges.
  if (box.Max()[0] < box.Min()[0]) return;
  // Corner (x, y, z) of the box, each 0 for the minimum, 1 for the maximum.
  auto corner = [&](int x, int y, int z, float* out) {
    out[0] = x != 0 ? box.Max()[0] : box.Min()[0];
    out[1] = y != 0 ? box.Max()[1] : box.Min()[1];
    out[2] = z != 0 ? box.Max()[2] : box.Min()[2];
  };
  // Round the face at one x: (y, z) = (0, 0), (0, 1), (1, 1), (1, 0).
  static constexpr int kRound[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  auto append = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
    // The new record keeps its default matrix, so the box corners are used as they are. The
    // reference is used only until the next append.
    st_SelectedFaceEdge& edge = records.emplace_back();
    edge.m_bBoxEdge = true;
    edge.m_uLinePointCount = 2;
    edge.m_vLinePoint.resize(6);
    corner(x0, y0, z0, &edge.m_vLinePoint[0]);
    corner(x1, y1, z1, &edge.m_vLinePoint[3]);
  };
  // Four edges round each of the two x faces; the modulo closes the ring, from (1, 0) back to (0,
  // 0). The last loop adds the four edges along x, twelve in all.
  for (int x = 0; x < 2; ++x) {
    for (int i = 0; i < 4; ++i) {
      const int* a = kRound[i];
      const int* b = kRound[(i + 1) % 4];
      append(x, a[0], a[1], x, b[0], b[1]);
    }
  }
  for (const int* yz : kRound) append(0, yz[0], yz[1], 1, yz[0], yz[1]);
}

// ---------------------------------------------------------------- the host's forwarders

void UlvDrawObject::DrawSelectedEdge(UlvOpenGLDraw* drawer, st_SelectedFaceEdge& record, float* glowOffset) {
  // The forwarders do nothing without a drawer. They skip the sorting done in DrawSelectedImpl, so
  // the drawer's methods check the record themselves.
  if (drawer != nullptr) drawer->DrawSelectedEdge(record, glowOffset);
}

void UlvDrawObject::DrawSelectedFaceBorder(UlvOpenGLDraw* drawer, st_SelectedFaceEdge& record, float* glowOffset) {
  if (drawer != nullptr) drawer->DrawSelectedFaceBorder(record, glowOffset);
}

void UlvDrawObject::DrawSelectedFace(UlvOpenGLDraw* drawer, st_SelectedFaceEdge& record) {
  if (drawer != nullptr) drawer->DrawSelectedFace(record);
}

void UlvDrawObject::CalcIsTinySelectedFaceEdge(UlvOpenGLDraw* drawer, float lineWidth, st_SelectedFaceEdge& record) {
  // The drawer takes this value as its pixelSize, the length of one pixel, and derives the tiny
  // limit from it, not a line width.
  if (drawer != nullptr) drawer->CalcIsTinySelectedFaceEdge(lineWidth, record);
}

}  // namespace ulv
