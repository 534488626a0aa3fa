// The drawer's preview of the section planes the host is placing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "document/view_interface.h"
#include "foundation/vector3.h"
#include "platform/glyph_outline.h"
#include "render/auto_restore.h"
#include "render/open_gl_draw.h"

namespace ulv {

namespace {

// A square in a plane, its normal line and the plane's axes.
struct SectionPreviewShape {
  EVector3 axisX;   // in-plane, unit
  EVector3 axisY;   // in-plane, unit
  ECoord3 corners[4];
  ECoord3 normalLine[2];
};

// The plane's in-plane axes from its normal n (any length): of the three
// vectors (0, -nz, ny), (nz, 0, -nx) and (-ny, nx, 0) the longest (the last
// one strictly longer than both others, else the second when longer than
// the first, else the first) gives A1 = n x it and A2 = n x A1, A2 turned so
// that A1 x A2 points along n; both normalised, and N = A1 x A2.
void SectionAxes(const EVector3& n, EVector3& a1, EVector3& a2, EVector3& normal) {
  const EVector3 candidates[3] = {EVector3(0.0, -n.z, n.y), EVector3(n.z, 0.0, -n.x), EVector3(-n.y, n.x, 0.0)};
  const double lengths[3] = {candidates[0].Norm(), candidates[1].Norm(), candidates[2].Norm()};
  int longest = 0;
  if (lengths[2] > lengths[0] && lengths[2] > lengths[1]) {
    longest = 2;
  } else if (lengths[1] > lengths[0]) {
    longest = 1;
  }
  a1 = n * candidates[longest];
  a2 = n * a1;
  if ((a1 * a2) % n < 0.0) a2 = -a2;
  normal = a1 * a2;
  a1.Normalize(1.0);
  a2.Normalize(1.0);
  normal.Normalize(1.0);
}

SectionPreviewShape MakeShape(const st_SectionInfo& section, double halfSide, double normalHalfLength) {
  SectionPreviewShape shape;
  EVector3 normal;
  SectionAxes(section.m_Normal, shape.axisX, shape.axisY, normal);
  const int corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int c = 0; c < 4; ++c) {
    shape.corners[c] = section.m_Point + (corners[c][0] - 0.5) * 2.0 * halfSide * shape.axisX +
                       (corners[c][1] - 0.5) * 2.0 * halfSide * shape.axisY;
  }
  shape.normalLine[0] = section.m_Point - normalHalfLength * normal;
  shape.normalLine[1] = section.m_Point + normalHalfLength * normal;
  return shape;
}

void Vertex(const ECoord3& p) { glVertex3d(p.x, p.y, p.z); }

// One pass: the square filled, the normal line, the square's outline, each
// in its colour (RGBA).
void DrawShape(UlvOpenGLStatus& status, const SectionPreviewShape& shape, const float (&fill)[4],
               const float (&outline)[4]) {
  status.SetColor(fill[0], fill[1], fill[2], fill[3], false);
  glBegin(GL_QUADS);
  for (const ECoord3& corner : shape.corners) Vertex(corner);
  glEnd();
  status.SetColor(1.0f, 1.0f, 1.0f, 1.0f, false);
  glBegin(GL_LINE_STRIP);
  Vertex(shape.normalLine[0]);
  Vertex(shape.normalLine[1]);
  glEnd();
  status.SetColor(outline[0], outline[1], outline[2], outline[3], false);
  glBegin(GL_LINE_STRIP);
  for (const ECoord3& corner : shape.corners) Vertex(corner);
  Vertex(shape.corners[0]);
  glEnd();
}

// The text axes of a plane's name: its in-plane axes, the one closer to the
// view's x axis as x, each turned along the view's axis it stands for, so
// the name reads left to right and upright on the screen.
void NameAxes(const SectionPreviewShape& shape, const EVector3& viewX, const EVector3& viewY, EVector3& x,
              EVector3& y) {
  x = shape.axisX;
  y = shape.axisY;
  if (std::fabs(x % viewX) < std::fabs(y % viewX)) std::swap(x, y);
  if (x % viewX < 0.0) x = -x;
  if (y % viewY < 0.0) y = -y;
}

// Draws the glyphs (display lists and metrics in ems) in the plane of x and
// y, centred on point, scale world units to the em. State: the depth test
// off (restored); the model-view matrix pushed and popped.
void DrawName(UlvOpenGLStatus& status, const ECoord3& point, const EVector3& x, const EVector3& y, double scale,
              const std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>>& glyphs) {
  double total = 0.0, top = 0.0, bottom = 1.0;
  for (const auto& glyph : glyphs) {
    const GLYPHMETRICSFLOAT& m = glyph.second;
    total += m.gmfCellIncX;
    top = std::max(top, static_cast<double>(m.gmfptGlyphOrigin.y));
    bottom = std::min(bottom, static_cast<double>(m.gmfptGlyphOrigin.y) - m.gmfBlackBoxY);
  }
  const EVector3 z = x * y;
  const double matrix[16] = {x.x, x.y, x.z, 0.0, y.x, y.y, y.z, 0.0, z.x, z.y, z.z, 0.0, 0.0, 0.0, 0.0, 1.0};
  UlvAutoRestore_DepthTest depthTest(status, false);
  status.SetColor(0.8f, 0.8f, 1.0f, 1.0f, false);
  UlvAutoRestore_PushModelViewMatrix push(status, EFixedMatrix4());
  glTranslated(point.x, point.y, point.z);
  glMultMatrixd(matrix);
  glTranslated(-0.5 * total * scale, -0.5 * (top + bottom) * scale, 0.0);
  glScaled(scale, scale, scale);
  // Each list moves on by its own advance.
  for (const auto& glyph : glyphs) glCallList(glyph.first);
}

}  // namespace

// State: section planes and lighting off, colour and material colour
// restored; per pass the depth test, the line width and the stipples, each
// restored.
void UlvOpenGLDraw::DrawSectionPreview(float squareScale, float pixelSize, float) {
  if (m_pView == nullptr) return;
  UlvAutoRestore_ClipPlane clipPlanes(m_OpenGLStatus, false);
  UlvAutoRestore_Color color(m_OpenGLStatus);
  UlvAutoRestore_Light light(m_OpenGLStatus, false);
  const CRect viewport = m_pView->UlvGetViewportRect();
  const double side = std::min(viewport.Width(), viewport.Height());
  // The names: 40 pixels to the em, less in viewports under 800 pixels high.
  const EMatrix4 modelviewInv = m_pView->UlvGetModelviewMatrixInv();
  EVector3 viewX(1.0, 0.0, 0.0), viewY(0.0, 1.0, 0.0);
  viewX *= modelviewInv;
  viewY *= modelviewInv;
  const double nameScale = 40.0 * pixelSize * std::min(1.0, 0.00125 * m_DrawInfo.m_Viewport.Height());
  std::vector<std::pair<uint32_t, GLYPHMETRICSFLOAT>> glyphs;
  for (const st_SectionInfo& section : m_DrawInfo.m_vSectionPreview) {
    if (!section.m_bEnable) continue;
    const SectionPreviewShape shape = MakeShape(section, 0.25 * squareScale * side, 0.1 * pixelSize * side);
    {
      UlvAutoRestore_DepthTest depthTest(m_OpenGLStatus, false);
      UlvAutoRestore_LineStipple lineStipple(m_OpenGLStatus, 0x0F0F, true);
      UlvAutoRestore_PolygonStipple polygonStipple(m_OpenGLStatus, 50, true);
      UlvAutoRestore_LineWidth lineWidth(m_OpenGLStatus, 2.0f);
      DrawShape(m_OpenGLStatus, shape, {1.0f, 0.3f, 0.5f, 0.1f}, {1.0f, 0.3f, 0.5f, 0.5f});
    }
    {
      UlvAutoRestore_DepthTest depthTest(m_OpenGLStatus, true);
      UlvAutoRestore_LineWidth lineWidth(m_OpenGLStatus, 4.0f);
      DrawShape(m_OpenGLStatus, shape, {1.0f, 0.5f, 0.5f, 0.3f}, {1.0f, 0.5f, 0.5f, 1.0f});
    }
    // Names are built on the host's device context; without one none is
    // drawn.
    if (m_DrawInfo.m_pDC == nullptr || section.m_csName.IsEmpty() ||
        !GetPolygonStringDispList(m_DrawInfo.m_pDC, section.m_csName, glyphs)) {
      continue;
    }
    EVector3 x, y;
    NameAxes(shape, viewX, viewY, x, y);
    DrawName(m_OpenGLStatus, section.m_Point, x, y, nameScale, glyphs);
  }
}

}  // namespace ulv
