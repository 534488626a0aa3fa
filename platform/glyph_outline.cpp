#include "platform/glyph_outline.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/gdi.h"

namespace ulv {
namespace {

// Chords per curve at most: a deviation of 0 (or a tiny one) gets this many.
constexpr int kMaxChords = 64;

struct Vertex {
  GLdouble xyz[3];
};

using Contour = std::vector<Vertex>;

// Collects an outline's contours as polylines in ems, curves flattened.
struct Flattener {
  double sx = 0;  // ems per font unit across, the aspect included
  double sy = 0;  // ems per font unit up
  double deviation = 0;
  std::vector<Contour> contours;
  double cx = 0, cy = 0;  // current point

  void Add(double x, double y) {
    Contour& c = contours.back();
    if (!c.empty() && c.back().xyz[0] == x && c.back().xyz[1] == y) return;
    c.push_back({{x, y, 0}});
    cx = x;
    cy = y;
  }

  // Chords that keep within the deviation, given the largest second
  // difference of the control points and the curve's factor (1/4 for a
  // quadratic, 3/4 for a cubic): the chord error is at most factor x that
  // difference / n^2.
  int Chords(double secondDifference, double factor) const {
    if (!(deviation > 0)) return kMaxChords;
    const double n = std::ceil(std::sqrt(factor * secondDifference / deviation));
    return std::clamp(static_cast<int>(std::min(n, double{kMaxChords})), 1, kMaxChords);
  }

  double X(const FT_Vector* v) const { return static_cast<double>(v->x) * sx; }
  double Y(const FT_Vector* v) const { return static_cast<double>(v->y) * sy; }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->CloseContour();
    f->contours.emplace_back();
    f->Add(f->X(to), f->Y(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->Add(f->X(to), f->Y(to));
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->cx, y0 = f->cy, x1 = f->X(control), y1 = f->Y(control), x2 = f->X(to), y2 = f->Y(to);
    const int n = f->Chords(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), 0.25);
    for (int k = 1; k <= n; ++k) {
      const double t = static_cast<double>(k) / n, u = 1 - t;
      f->Add(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    const double x0 = f->cx, y0 = f->cy, x1 = f->X(c1), y1 = f->Y(c1), x2 = f->X(c2), y2 = f->Y(c2);
    const double x3 = f->X(to), y3 = f->Y(to);
    const double d = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                              std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
    const int n = f->Chords(d, 0.75);
    for (int k = 1; k <= n; ++k) {
      const double t = static_cast<double>(k) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
      f->Add(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
    }
    return 0;
  }

  // A contour ends where it began: the closing point is dropped, and a
  // contour of fewer than 3 points (no area) with it.
  void CloseContour() {
    if (contours.empty()) return;
    Contour& c = contours.back();
    if (c.size() > 1 && c.front().xyz[0] == c.back().xyz[0] && c.front().xyz[1] == c.back().xyz[1]) c.pop_back();
    if (c.size() < 3) contours.pop_back();
  }
};

// The tessellator's output, triangles only (an edge-flag callback keeps it
// from making fans and strips).
struct Triangulation {
  std::deque<Vertex> made;  // vertices the tessellator combined; stable addresses
  std::vector<const Vertex*> triangles;
  bool failed = false;

  static void Begin(GLenum type, void* self) {
    if (type != GL_TRIANGLES) static_cast<Triangulation*>(self)->failed = true;
  }
  static void EdgeFlag(GLboolean, void*) {}
  static void AddVertex(void* vertex, void* self) {
    static_cast<Triangulation*>(self)->triangles.push_back(static_cast<const Vertex*>(vertex));
  }
  static void End(void*) {}
  static void Combine(GLdouble coords[3], void* /*vertices*/[4], GLfloat /*weights*/[4], void** out, void* self) {
    auto* t = static_cast<Triangulation*>(self);
    t->made.push_back({{coords[0], coords[1], 0}});
    *out = &t->made.back();
  }
  static void Error(GLenum, void* self) { static_cast<Triangulation*>(self)->failed = true; }
};

template <class F>
_GLUfuncptr Callback(F* f) {
  return reinterpret_cast<_GLUfuncptr>(f);
}

bool Triangulate(GLUtesselator* tess, std::vector<Contour>& contours, Triangulation& out) {
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, Callback(&Triangulation::Begin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, Callback(&Triangulation::EdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, Callback(&Triangulation::AddVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, Callback(&Triangulation::End));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, Callback(&Triangulation::Combine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, Callback(&Triangulation::Error));
  gluTessBeginPolygon(tess, &out);
  for (Contour& c : contours) {
    gluTessBeginContour(tess);
    for (Vertex& v : c) gluTessVertex(tess, v.xyz, &v);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  return !out.failed && out.triangles.size() % 3 == 0;
}

struct Glyph {
  std::vector<Contour> contours;
  Triangulation faces;
  bool fillRight = true;  // the filled area lies right of each contour's direction
  GLYPHMETRICSFLOAT metrics{};
};

// The outline, triangles and metrics of one character code; false when it
// cannot be built.
bool BuildGlyph(FT_Face face, const plat::FontMetrics& m, DWORD code, float deviation, GLUtesselator* tess,
                Glyph& g) {
  if (code > 0xFF) return false;
  const std::u16string wide = plat::CodePageToWide(m.codePage, std::string(1, static_cast<char>(code)));
  if (wide.size() != 1 || wide[0] == 0xFFFD) return false;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, wide[0]), FT_LOAD_NO_SCALE) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  Flattener f;
  f.sy = 1.0 / m.unitsPerEm;
  f.sx = m.aspect / m.unitsPerEm;
  f.deviation = deviation;
  const FT_Outline_Funcs funcs = {&Flattener::MoveTo, &Flattener::LineTo, &Flattener::ConicTo, &Flattener::CubicTo, 0,
                                  0};
  if (FT_Outline_Decompose(&slot->outline, &funcs, &f) != 0) return false;
  f.CloseContour();
  g.contours = std::move(f.contours);
  g.fillRight = FT_Outline_Get_Orientation(&slot->outline) != FT_ORIENTATION_POSTSCRIPT;
  if (!g.contours.empty() && !Triangulate(tess, g.contours, g.faces)) return false;
  GLYPHMETRICSFLOAT& gm = g.metrics;
  if (slot->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_BBox(&slot->outline, &box);
    gm.gmfBlackBoxX = static_cast<float>(static_cast<double>(box.xMax - box.xMin) * f.sx);
    gm.gmfBlackBoxY = static_cast<float>(static_cast<double>(box.yMax - box.yMin) * f.sy);
    gm.gmfptGlyphOrigin = {static_cast<float>(static_cast<double>(box.xMin) * f.sx),
                           static_cast<float>(static_cast<double>(box.yMax) * f.sy)};
  }
  gm.gmfCellIncX = static_cast<float>(static_cast<double>(slot->advance.x) * f.sx);
  gm.gmfCellIncY = 0;
  return true;
}

void Emit(const Vertex& v, double z) { glVertex3d(v.xyz[0], v.xyz[1], z); }

// The list's drawing: front, back, walls, then the advance.
void CompileGlyph(const Glyph& g, double extrusion) {
  const auto& t = g.faces.triangles;
  if (!t.empty()) {
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, 1);
    for (const Vertex* v : t) Emit(*v, 0);
    glEnd();
  }
  if (extrusion > 0 && !t.empty()) {
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, -1);
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
      Emit(*t[i], -extrusion);
      Emit(*t[i + 2], -extrusion);
      Emit(*t[i + 1], -extrusion);
    }
    glEnd();
  }
  if (extrusion > 0 && !g.contours.empty()) {
    glBegin(GL_QUADS);
    for (const Contour& c : g.contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const Vertex& a = c[i];
        const Vertex& b = c[(i + 1) % c.size()];
        const double dx = b.xyz[0] - a.xyz[0], dy = b.xyz[1] - a.xyz[1];
        const double length = std::hypot(dx, dy);
        if (!(length > 0)) continue;
        // Away from the fill: left of the direction when the fill is on the right.
        const double side = g.fillRight ? 1 : -1;
        glNormal3d(-dy / length * side, dx / length * side, 0);
        // The edge walked so that the wall turns counter-clockwise seen from outside.
        const Vertex& p = g.fillRight ? a : b;
        const Vertex& q = g.fillRight ? b : a;
        Emit(p, 0);
        Emit(q, 0);
        Emit(q, -extrusion);
        Emit(p, -extrusion);
      }
    }
    glEnd();
  }
  glTranslatef(g.metrics.gmfCellIncX, g.metrics.gmfCellIncY, 0);
}

}  // namespace

BOOL wglUseFontOutlinesA(HDC dc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation, FLOAT extrusion,
                         int format, GLYPHMETRICSFLOAT* metrics) {
  HFONT font = plat::SelectedFont(dc);
  FT_Face face = plat::FontFace(font);
  if (!face || listBase == 0 || format != WGL_FONT_POLYGONS || !(deviation >= 0) || !(extrusion >= 0)) return FALSE;
  if (!glGetString(GL_VERSION)) return FALSE;  // no current context
  const plat::FontMetrics& m = *plat::GetFontMetrics(font);
  GLUtesselator* tess = gluNewTess();
  if (!tess) return FALSE;
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0, 0, 1);  // triangles come out counter-clockwise seen from +z
  BOOL result = TRUE;
  for (DWORD i = 0; i < count; ++i) {
    Glyph g;
    const bool built = BuildGlyph(face, m, first + i, deviation, tess, g);
    if (!built) {
      g = Glyph();
      result = FALSE;
    }
    glNewList(listBase + i, GL_COMPILE);
    if (built) CompileGlyph(g, extrusion);
    glEndList();
    if (metrics) metrics[i] = g.metrics;
  }
  gluDeleteTess(tess);
  return result;
}

}  // namespace ulv
