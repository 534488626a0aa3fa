// st_SelectedFaceEdge: one element to highlight, copied out of its display
// block while the model is drawn so the highlight can be drawn over the
// model (and again by the overlay pass) after the block is gone.
//
// A record is a face or triangle section (vertices, normals, indices), an
// edge or polyline (line points), or one edge of a selection box (box edge
// set, line points, identity matrix). Whoever fills a record sets the fields
// of its kind; the tiny flag and the cross are computed before every
// drawing. Records are copied by value into the draw info's lists and own
// everything but the string bitmaps they name.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/matrix4.h"
#include "outofcore/additional_data.h"
#include "platform/export.h"

namespace ulv {

// A cached text bitmap (owned by the string-bitmap cache).
struct UlvStringBitmap;

struct ULV_API st_SelectedFaceEdge {
  // A 3-D string drawn from glyph display lists.
  struct PolyString {
    std::vector<uint32_t> m_vDispList;  // one display list per glyph
    // 23 floats: translation x, y, z; a 4x4 matrix in OpenGL order;
    // translation x, y, z; a uniform scale.
    std::vector<uint8_t> m_vPlacement;
  };
  // A flat string drawn as a bitmap at a model point.
  struct ScreenString {
    UlvStringBitmap* m_pBitmap = nullptr;  // not owned
    int32_t m_iWidth = 0;                  // pixels
    int32_t m_iHeight = 0;
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};  // model coordinates
  };

  // Shape flags of a face record: its first triangle repeats an index
  // (two equal indices: 1, three: 2); 4 makes the line points separate
  // segments instead of one strip.
  static constexpr uint32_t s_iShapeTwoEqual = 1;
  static constexpr uint32_t s_iShapeThreeEqual = 2;
  static constexpr uint32_t s_iShapeSegments = 4;

  EFixedMatrix4 m_Matrix;         // the element's instance matrix
  bool m_bBoxEdge = false;        // one edge of a selection box
  bool m_bUnstyled = false;       // host-set: own colour, unstyled pass, no glow
  bool m_bClipPlanesOff = false;  // host-set: drawn without the section planes
  uint32_t m_uShapeFlags = 0;
  uint32_t m_uStyle = 0;      // index of the view's highlight colour set
  uint32_t m_uOwnColor = 0;   // packed 0xRRGGBBAA, host-set
  UlvAdditionalData m_Attributes;  // of the simple selection it came from
  uint32_t m_uVertexCount = 0;
  uint32_t m_uTriangleCount = 0;
  std::vector<float> m_vVertex;  // three per vertex, model coordinates
  std::vector<float> m_vNormal;  // three per vertex
  // Three per listed triangle, then the strip tail.
  std::vector<uint32_t> m_vIndex;
  // Pairs of vertex indices of the border lines; empty until first drawn.
  std::vector<uint32_t> m_vBorder;
  uint32_t m_uLinePointCount = 0;
  std::vector<float> m_vLinePoint;  // three per point
  std::vector<PolyString> m_vPolyString;      // host-filled
  std::vector<ScreenString> m_vScreenString;  // host-filled
  bool m_bTiny = false;
  std::vector<float> m_vCross;  // six points: the three segments of the tiny cross
};

}  // namespace ulv
