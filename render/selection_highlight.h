// What the selection highlight computes besides drawing: the highlight
// record of a selected element, its border lines and the line widths of the
// highlight passes. The drawing itself is UlvOpenGLDraw::DrawSelected and
// its kin (render/open_gl_draw.h, render/selection_highlight.cpp).
//
// A record is trusted only as far as its vectors hold: a vertex count above
// the vertices (or, for a fill, the normals) held counts as those held,
// whole triangles are read from the index vector only, and an index or a
// border pair at or past the vertex count keeps the triangle or line out.
// Host records reach the drawing through the UlvDrawObject forwarders.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/matrix4.h"
#include "platform/export.h"
#include "render/selected_face_edge.h"

namespace ulv {

struct UlvEdgeDispLine;
struct UlvFaceDispPolygon;
class UlvAdditionalData;

// Makes record (whatever it held) the highlight of a face or triangle
// section placed by matrix: shape flags (a face's; 0 for a section), style,
// the attributes when given, the counts and copies of the vertices,
// normals and indices. The border stays empty until first drawn.
ULV_API void UlvSetSelectedFace(st_SelectedFaceEdge& record, const EFixedMatrix4& matrix,
                                const UlvFaceDispPolygon& face, uint32_t shapeFlags, uint32_t style,
                                const UlvAdditionalData* attributes);
// The same for an edge or polyline: matrix, style, attributes, a copy of the
// points and their count.
ULV_API void UlvSetSelectedLine(st_SelectedFaceEdge& record, const EFixedMatrix4& matrix,
                                const UlvEdgeDispLine& line, uint32_t style, const UlvAdditionalData* attributes);
// The wireframe of a triangle set (a triangle section drawn as lines) as a
// line record: matrix, style, attributes and, as separate segments (shape
// flags 4), the three sides of every triangle in the order the triangle
// walk meets them; a triangle with a corner at or past the vertices held
// gives none.
ULV_API void UlvSetSelectedWireframe(st_SelectedFaceEdge& record, const EFixedMatrix4& matrix,
                                     const UlvFaceDispPolygon& triangles, uint32_t style,
                                     const UlvAdditionalData* attributes);

// The border lines of the triangles of indices (the listed triangleCount,
// then the strip tail; render/triangle_walk.h) as pairs of vertex indices,
// each pair smaller index first, in ascending order, into border. A pair
// met an even number of times lies between two triangles and is left out,
// unless keepShared (a face whose shape flags set bit 0 or 1), which keeps
// every pair once. Triangles with a corner at or past vertexCount take no
// part.
ULV_API void UlvCalcBorderLines(const uint32_t* indices, uint64_t indexCount, uint64_t triangleCount,
                                uint64_t vertexCount, bool keepShared, std::vector<uint32_t>& border);

// The line widths of the highlight passes from GL's line width range
// (GL_LINE_WIDTH_RANGE) and the viewport: the minimum raised to 1, the
// maximum lowered to 10 and then to the larger of 2 and 0.02 times the
// smaller of (width - 1) and (height - 1); range = maximum - minimum.
struct ULV_API UlvHighlightLineWidth {
  float minimum = 1.0f;
  float maximum = 1.0f;
  float range = 0.0f;
};
ULV_API UlvHighlightLineWidth UlvGetHighlightLineWidth(const float glRange[2], int32_t viewportWidth,
                                                       int32_t viewportHeight);

}  // namespace ulv
