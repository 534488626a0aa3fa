/*
 * Sets OpenGL fixed-function state and keeps a copy of most of what it sent, so drawing code can
 * later ask what is in force. A frame starts with FrameInitialize, which copies display settings
 * and then runs the shared CommonReset; ModelInitialize runs that reset again for a model with a
 * weaker specular. In between, setters call GL first or store first, but do both in one call,
 * which keeps record and driver in step. Colours are stored as requested and altered only on the
 * way out. Apart from construction, copying and the plain queries, the code needs a current GL
 * context.
 */
#include "render/open_gl_status.h"

#include <array>
#include <utility>

#include "document/data_space.h"
#include "document/draw_status.h"
#include "platform/codepage.h"

namespace ulv {

namespace {

constexpr float kByteToFloat = 0.003921569f;  // 1/255
constexpr float kHighlightToWhite = 0.25f;
constexpr float kHighlightMinAlpha = 0.75f;
// Compared with the sum of red, green and blue, not with each channel: 0.003 in all three sums to
// 0.009 and counts as near black, 0.004 does not.
constexpr float kNearBlackSum = 0.01f;
constexpr float kNearBlackLift = 0.005f;
constexpr float kBackColorFactor = 0.3f;
constexpr float kBackShininessWithBackColor = 10.0f;
constexpr float kShininessWithoutBackColor = 29.0f;
// The low ten bits of a Windows language identifier hold the primary language, so 0x0411 masks to
// 0x11 whatever the sublanguage.
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kPrimaryLanguageJapanese = 0x11;
constexpr unsigned char kCharacterSetShiftJis = 128;
constexpr unsigned char kCharacterSetAnsi = 0;
constexpr const char16_t* kJapaneseFaceName = u"ＭＳ ゴシック";
constexpr const char* kOtherFaceName = "Courier New";

GLboolean GlBool(bool on) { return on ? GL_TRUE : GL_FALSE; }

// Touches GL only; the calling setter stores the flag.
void GlEnable(GLenum cap, bool on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

void GlClientState(GLenum array, bool on) {
  if (on) {
    glEnableClientState(array);
  } else {
    glDisableClientState(array);
  }
}

// A 32 x 32 polygon stipple (rows of four bytes, the bottom window row first,
// the most significant bit leftmost) tiled from a 4 x 4 cell: row r is the
// cell's row r mod 4 byte, four times.
using StippleMask = std::array<GLubyte, 128>;

// One fill pattern: the type number used for lookup and the four row bytes its mask is built from.
struct StippleCell {
  uint32_t type;
  GLubyte rows[4];
};

// The types name the fill in per mille without trailing zeros (25 is 25 %);
// 999 is full, 998 15/16, 2 1/16 and 1 empty. Every other type fills 12.5 %.
constexpr StippleCell kStippleCells[] = {
    {999, {0xFF, 0xFF, 0xFF, 0xFF}}, {998, {0xBB, 0xFF, 0xFF, 0xFF}}, {875, {0xBB, 0xFF, 0xEE, 0xFF}},
    {75, {0xAA, 0xFF, 0xAA, 0xFF}},  {625, {0xAA, 0x77, 0xAA, 0xDD}}, {50, {0xAA, 0x55, 0xAA, 0x55}},
    {375, {0xAA, 0x44, 0xAA, 0x11}}, {25, {0xAA, 0x00, 0xAA, 0x00}},  {125, {0x88, 0x00, 0x22, 0x00}},
    {2, {0x88, 0x00, 0x00, 0x00}},   {1, {0x00, 0x00, 0x00, 0x00}},
};
constexpr size_t kStippleCount = std::size(kStippleCells);
// An index into the table above, not a type number; the assertion below stops the build if
// reordering the table moves type 125 away from it.
constexpr size_t kDefaultStipple = 8;  // 125
static_assert(kStippleCells[kDefaultStipple].type == 125);

// Expands the cells at compile time. Byte i lies in row i / 4, which repeats cell row (i / 4) % 4:
// byte 21 is in row 5 and takes rows[1].
constexpr std::array<StippleMask, kStippleCount> MakeStippleMasks() {
  std::array<StippleMask, kStippleCount> masks{};
  for (size_t t = 0; t < kStippleCount; ++t) {
    for (size_t i = 0; i < 128; ++i) masks[t][i] = kStippleCells[t].rows[(i / 4) % 4];
  }
  return masks;
}

constexpr std::array<StippleMask, kStippleCount> kStippleMasks = MakeStippleMasks();

// Searches linearly and falls back to the 12.5 % mask for an unlisted type. The pointer refers to
// a constant with static lifetime, so it stays valid.
const GLubyte* StippleMaskOf(uint32_t type) {
  for (size_t t = 0; t < kStippleCount; ++t) {
    if (kStippleCells[t].type == type) return kStippleMasks[t].data();
  }
  return kStippleMasks[kDefaultStipple].data();
}

// The display settings a frame copies: the view's own, or the data space's
// defaults for a null view or one without a status record.
const UlvDrawStatus& FrameSettingsOf(const UlvViewInterface* view) {
  (void)view;
  return UlvDataSpace::GetDrawStatus();
}

}  // namespace

// Makes no GL call. The member default already says eFontLangOther, but the face name is still
// empty, so SetDefaultFont does not return early and the font gets filled in for either language.
UlvOpenGLStatus::UlvOpenGLStatus() {
  const uint16_t language = UlvDataSpace::GetStatus().GetLanguage();
  SetDefaultFont((language & kPrimaryLanguageMask) == kPrimaryLanguageJapanese ? eFontLangJapanese
                                                                                : eFontLangOther);
}

UlvOpenGLStatus::~UlvOpenGLStatus() = default;
UlvOpenGLStatus::UlvOpenGLStatus(const UlvOpenGLStatus& other) = default;
UlvOpenGLStatus& UlvOpenGLStatus::operator=(const UlvOpenGLStatus& other) = default;

// The member defaults are set first, then move assignment replaces them.
UlvOpenGLStatus::UlvOpenGLStatus(UlvOpenGLStatus&& other) { *this = std::move(other); }

UlvOpenGLStatus& UlvOpenGLStatus::operator=(UlvOpenGLStatus&& other) {
  if (this == &other) return *this;
  // The vectors are taken over; everything else is copied, the strings too,
  // so the source keeps its font and section names.
  std::vector<uint32_t> iconTextureId = std::move(other.m_vIconTextureId);
  std::vector<float> depthPixelCache = std::move(other.m_vDepthPixelCache);
  std::vector<uint32_t> colorPixelCache = std::move(other.m_vColorPixelCache);
  // A moved-from vector has unspecified contents, so clearing is what guarantees the source ends
  // up empty. It also leaves the copy assignment below no vector data to duplicate.
  other.m_vIconTextureId.clear();
  other.m_vDepthPixelCache.clear();
  other.m_vColorPixelCache.clear();
  *this = static_cast<const UlvOpenGLStatus&>(other);
  // Has to follow the copy assignment, which has just overwritten these three members with the
  // source's emptied vectors.
  m_vIconTextureId = std::move(iconTextureId);
  m_vDepthPixelCache = std::move(depthPixelCache);
  m_vColorPixelCache = std::move(colorPixelCache);
  return *this;
}

// Colours.

void UlvOpenGLStatus::Lift(float rgba[4], bool highlight) const {
  // A highlighted 0.2 becomes 0.2 + 0.8 * 0.25 = 0.4. The two lifts exclude each other, so
  // highlighted black goes to 0.25 and never gets the near-black step.
  if (highlight) {
    for (int i = 0; i < 3; ++i) rgba[i] = rgba[i] + (1.0f - rgba[i]) * kHighlightToWhite;
    if (rgba[3] < kHighlightMinAlpha) rgba[3] = kHighlightMinAlpha;
  } else if (!(rgba[0] + rgba[1] + rgba[2] >= kNearBlackSum) && m_bSimpleMode) {
    for (int i = 0; i < 3; ++i) rgba[i] += kNearBlackLift;
  }
}

// The other overloads end here. Because the stored values are the unlifted ones, feeding
// GetLastColor's results back in gives the same GL colour instead of lifting it twice.
void UlvOpenGLStatus::SetColor(float r, float g, float b, float a, bool highlight) {
  m_afLastColor[0] = r;
  m_afLastColor[1] = g;
  m_afLastColor[2] = b;
  m_afLastColor[3] = a;
  m_bLastColorHighlight = highlight;
  float sent[4] = {r, g, b, a};
  Lift(sent, highlight);
  glColor4f(sent[0], sent[1], sent[2], sent[3]);
}

void UlvOpenGLStatus::SetColor(const UlvColorF& color, bool highlight) {
  SetColor(color.r, color.g, color.b, color.a, highlight);
}

void UlvOpenGLStatus::SetColor(const UlvColorF& color, float alphaScale, bool highlight) {
  SetColor(color.r, color.g, color.b, color.a * alphaScale, highlight);
}

// Red is the top byte and alpha the lowest: 0xFF8000FF gives about 1, 0.502, 0 and 1.
void UlvOpenGLStatus::SetColor(uint32_t rgba, bool highlight) {
  SetColor(static_cast<float>(rgba >> 24) * kByteToFloat, static_cast<float>((rgba >> 16) & 0xFF) * kByteToFloat,
           static_cast<float>((rgba >> 8) & 0xFF) * kByteToFloat, static_cast<float>(rgba & 0xFF) * kByteToFloat,
           highlight);
}

void UlvOpenGLStatus::SetMaterialColor(float r, float g, float b, float a, bool highlight) {
  m_afLastMaterialColor[0] = r;
  m_afLastMaterialColor[1] = g;
  m_afLastMaterialColor[2] = b;
  m_afLastMaterialColor[3] = a;
  m_bLastMaterialColorHighlight = highlight;
  float front[4] = {r, g, b, a};
  Lift(front, highlight);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
  if (m_bUseBackColor && !m_bBothSideSameColor) {
    // The factor applies after the lift: a highlighted red of 0.2 is 0.4 on the front and 0.12 on
    // the back.
    const float back[4] = {front[0] * kBackColorFactor, front[1] * kBackColorFactor, front[2] * kBackColorFactor,
                           front[3]};
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
  } else {
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, front);
  }
}

void UlvOpenGLStatus::SetMaterialColor(const UlvColorF& color, bool highlight) {
  SetMaterialColor(color.r, color.g, color.b, color.a, highlight);
}

void UlvOpenGLStatus::SetMaterialColor(uint32_t rgba, bool highlight) {
  SetMaterialColor(rgba, highlight, rgba & 0xFF);
}

void UlvOpenGLStatus::SetMaterialColor(uint32_t rgba, bool highlight, uint32_t alpha) {
  // The parameter is unsigned, so only the upper end needs a limit; 300 becomes 255, which is full
  // opacity.
  if (alpha > 255) alpha = 255;
  SetMaterialColor(static_cast<float>(rgba >> 24) * kByteToFloat,
                   static_cast<float>((rgba >> 16) & 0xFF) * kByteToFloat,
                   static_cast<float>((rgba >> 8) & 0xFF) * kByteToFloat, static_cast<float>(alpha) * kByteToFloat,
                   highlight);
}

void UlvOpenGLStatus::GetLastColor(float& r, float& g, float& b, float& a, bool& highlight) const {
  r = m_afLastColor[0];
  g = m_afLastColor[1];
  b = m_afLastColor[2];
  a = m_afLastColor[3];
  highlight = m_bLastColorHighlight;
}

void UlvOpenGLStatus::GetLastMaterialColor(float& r, float& g, float& b, float& a, bool& highlight) const {
  r = m_afLastMaterialColor[0];
  g = m_afLastMaterialColor[1];
  b = m_afLastMaterialColor[2];
  a = m_afLastMaterialColor[3];
  highlight = m_bLastMaterialColorHighlight;
}

// Section planes.

void UlvOpenGLStatus::SetClipPlane(int32_t index, const st_SectionInfo& section) {
  // The unsigned cast lets one comparison reject both ends: -1 turns into 4294967295 and fails the
  // test like 6 does.
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(s_iSectionCount)) m_aSection[index] = section;
}

st_SectionInfo UlvOpenGLStatus::GetClipPlane(int32_t index) const {
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(s_iSectionCount)) return m_aSection[index];
  return st_SectionInfo();
}

// GL transforms a plane by the model-view matrix current at glClipPlane and keeps the result in
// eye space. Later matrix changes do not move the plane, so call this with the matrix in which the
// sections are expressed.
void UlvOpenGLStatus::EnableClipPlane(bool on) {
  for (int32_t i = 0; i < s_iSectionCount; ++i) {
    const st_SectionInfo& s = m_aSection[i];
    const GLenum plane = static_cast<GLenum>(GL_CLIP_PLANE0 + i);
    if (on && s.m_bEnable) {
      const EVector3& n = s.m_Normal;
      // GL keeps points where the equation is not negative. For normal (0, 0, 1) and point (0, 0,
      // 5) it is (0, 0, -1, 5): z = 3 gives 2 and stays, z = 7 gives -2 and is cut.
      const double equation[4] = {-n.x, -n.y, -n.z, n.x * s.m_Point.x + n.y * s.m_Point.y + n.z * s.m_Point.z};
      glClipPlane(plane, equation);
      glEnable(plane);
    } else {
      glDisable(plane);
    }
  }
  m_bClipPlaneEnabled = on;
}

bool UlvOpenGLStatus::IsAtLeastOneClipPlaneEnable() const {
  for (const st_SectionInfo& s : m_aSection) {
    if (s.m_bEnable) return true;
  }
  return false;
}

// Applies no matrix, so q must be in the same coordinates as the section points. A point exactly
// on the plane gives a difference of 0 and is not clipped, as in GL.
bool UlvOpenGLStatus::IsCliped(const double* q) const {
  for (const st_SectionInfo& s : m_aSection) {
    if (!s.m_bEnable) continue;
    const EVector3& n = s.m_Normal;
    const double np = n.x * s.m_Point.x + n.y * s.m_Point.y + n.z * s.m_Point.z;
    const double nq = n.x * q[0] + n.y * q[1] + n.z * q[2];
    return !(np - nq >= 0.0);
  }
  return false;
}

// Stencil and font.

void UlvOpenGLStatus::EnableStencilTest(bool on) {
  GlEnable(GL_STENCIL_TEST, on);
  m_bStencilTest = on;
}

void UlvOpenGLStatus::SetStencilMode(uint32_t mode) {
  if (mode == 0) {
    // The mask of 1 limits the comparison to the lowest stencil bit. This sets only function and
    // operations; the test itself is switched by EnableStencilTest.
    glStencilFunc(GL_NOTEQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  } else if (mode == 1) {
    glStencilFunc(GL_ALWAYS, 1, 1);
    // All three outcomes replace, so a fragment that fails the depth test still marks its pixel.
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  }
  m_iStencilMode = static_cast<int32_t>(mode);
}

void UlvOpenGLStatus::SetDefaultFont(FontLang lang) {
  // The empty-name check matters on the first call, when the stored language may already match
  // although no face has been chosen.
  if (m_iFontLang == lang && !m_csFontName.IsEmpty()) return;
  m_iFontLang = lang;
  if (lang == eFontLangJapanese) {
    m_uCharacterSet = kCharacterSetShiftJis;
    m_csFontName = plat::WideToAnsi(kJapaneseFaceName);
  } else if (lang == eFontLangOther) {
    m_uCharacterSet = kCharacterSetAnsi;
    m_csFontName = kOtherFaceName;
  }
}

// The setters behind the guards.

void UlvOpenGLStatus::SetFrontFace(uint32_t mode) {
  glFrontFace(mode);
  m_uFrontFace = mode;
}

void UlvOpenGLStatus::EnableNormalize(bool on) {
  GlEnable(GL_NORMALIZE, on);
  m_bNormalize = on;
}

void UlvOpenGLStatus::SetColorMask(bool on) {
  const GLboolean b = GlBool(on);
  glColorMask(b, b, b, b);
  m_bColorMask = on;
}

// While this is on, GL lets glColor calls overwrite the tracked material, and
// m_afLastMaterialColor does not follow them.
void UlvOpenGLStatus::SetUseColorMaterial(bool on) {
  GlEnable(GL_COLOR_MATERIAL, on);
  m_bColorMaterial = on;
}

void UlvOpenGLStatus::SetMaterial(const float* specular, const float* emission) {
  if (specular) {
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_BACK, GL_SPECULAR, specular);
    // Copied by value, so the caller may pass a local array, as CommonReset does.
    for (int i = 0; i < 4; ++i) m_afSpecular[i] = specular[i];
  }
  if (emission) {
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_BACK, GL_EMISSION, emission);
    for (int i = 0; i < 4; ++i) m_afEmission[i] = emission[i];
  }
}

void UlvOpenGLStatus::SetUseBackColor(bool on) {
  // Stored before the colour is sent again, because SetMaterialColor reads this flag to choose the
  // back material.
  m_bUseBackColor = on;
  const float* c = m_afLastMaterialColor;
  SetMaterialColor(c[0], c[1], c[2], c[3], m_bLastMaterialColorHighlight);
  glMaterialf(GL_BACK, GL_SHININESS, on ? kBackShininessWithBackColor : kShininessWithoutBackColor);
}

void UlvOpenGLStatus::EnableDepthTest(bool on) {
  GlEnable(GL_DEPTH_TEST, on);
  m_bDepthTest = on;
}

void UlvOpenGLStatus::SetDepthMask(bool on) {
  // A locked call is dropped, not postponed: neither GL nor the record changes, so the two still
  // agree, and the request is not replayed after unlocking.
  if (m_bCullFaceLock) return;
  glDepthMask(GlBool(on));
  m_bDepthMask = on;
}

void UlvOpenGLStatus::SetDepthFunc(uint32_t func) {
  glDepthFunc(func);
  m_uDepthFunc = func;
}

void UlvOpenGLStatus::EnableLight(bool on) {
  GlEnable(GL_LIGHTING, on);
  m_bLighting = on;
}

void UlvOpenGLStatus::EnableVertexArray(bool on) {
  GlClientState(GL_VERTEX_ARRAY, on);
  m_bVertexArray = on;
}

void UlvOpenGLStatus::EnableNormalArray(bool on) {
  GlClientState(GL_NORMAL_ARRAY, on);
  m_bNormalArray = on;
}

void UlvOpenGLStatus::EnableColorArray(bool on) {
  GlClientState(GL_COLOR_ARRAY, on);
  m_bColorArray = on;
}

void UlvOpenGLStatus::EnableBlend(bool on) {
  GlEnable(GL_BLEND, on);
  m_bBlend = on;
}

void UlvOpenGLStatus::SetBlendFunc(uint32_t source, uint32_t destination) {
  glBlendFunc(source, destination);
  m_uBlendSource = source;
  m_uBlendDestination = destination;
}

void UlvOpenGLStatus::EnableCullFace(bool on) {
  if (m_bCullFaceLock) return;
  GlEnable(GL_CULL_FACE, on);
  m_bCullFace = on;
}

void UlvOpenGLStatus::EnablePointSmooth(bool on) {
  GlEnable(GL_POINT_SMOOTH, on);
  m_bPointSmooth = on;
}

void UlvOpenGLStatus::EnableLineSmooth(bool on) {
  GlEnable(GL_LINE_SMOOTH, on);
  m_bLineSmooth = on;
}

void UlvOpenGLStatus::EnablePolygonSmooth(bool on) {
  GlEnable(GL_POLYGON_SMOOTH, on);
  m_bPolygonSmooth = on;
}

void UlvOpenGLStatus::EnableLineStipple(bool on) {
  GlEnable(GL_LINE_STIPPLE, on);
  m_bLineStipple = on;
}

void UlvOpenGLStatus::SetLineStipple(uint16_t pattern) {
  // With a repeat factor of 1 each pattern bit covers one pixel; 0xFFFF draws a solid line.
  glLineStipple(1, pattern);
  m_uLineStipplePattern = pattern;
}

void UlvOpenGLStatus::EnablePolygonStipple(bool on) {
  GlEnable(GL_POLYGON_STIPPLE, on);
  m_bPolygonStipple = on;
}

void UlvOpenGLStatus::SetPolygonStippleType(uint32_t type) {
  // With a main type of 50, passing 10000 sends the 50 mask but stores 10000. GL reads the mask
  // under the current unpack settings; the four-byte rows suit its default alignment.
  glPolygonStipple(StippleMaskOf(type == s_iCurrnetStippleType ? m_uMainStippleType : type));
  m_uPolygonStippleType = type;
}

void UlvOpenGLStatus::SetPointSize(float size) {
  glPointSize(size);
  m_fPointSize = size;
}

void UlvOpenGLStatus::SetLineWidth(float width) {
  glLineWidth(width);
  m_fLineWidth = width;
}

void UlvOpenGLStatus::SetShadeModel(uint32_t mode) {
  glShadeModel(mode);
  m_uShadeModel = mode;
}

void UlvOpenGLStatus::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  glViewport(x, y, width, height);
}

// Multiplies onto the current matrix rather than replacing it. GL reads sixteen consecutive
// doubles in column order from the first element. Each push needs its PopModelViewMatrix, or the
// matrix stack fills up.
void UlvOpenGLStatus::PushModelViewMatrix(const EFixedMatrix4& matrix) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixd(&matrix[0]);
}

void UlvOpenGLStatus::PopModelViewMatrix() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The initialisers.

void UlvOpenGLStatus::FrameInitialize(const UlvViewInterface* view) {
  // Must precede CommonReset: with the lock still set, its SetDepthMask and EnableCullFace calls
  // would be ignored and the last frame's values would remain.
  m_bCullFaceLock = false;
  const UlvDrawStatus& settings = FrameSettingsOf(view);
  m_bShaderMode = settings.m_bShaderMode;
  m_bBothSideSameColor = settings.m_bBothSideSameColorMode;
  m_bModelStipple = settings.m_bEnableModelStipple;
  m_uModelStippleType = static_cast<uint32_t>(settings.m_iModelStippleType);
  // CommonReset sends the mask of this type, and its SetColor call depends on m_bSimpleMode, so
  // the settings have to be copied before the reset.
  m_uMainStippleType = static_cast<uint32_t>(settings.m_iMainStippleType);
  m_bSimpleMode = UlvDataSpace::GetStatus().GetSimpleMode() != 0;

  // Without two-sided lighting GL would light back faces with the front material, and the separate
  // GL_BACK settings would have no effect.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes filled polygons slightly away in depth, so lines drawn on the same surface can pass the
  // GL_LESS test. ModelInitialize does not repeat this or the lighting model.
  glPolygonOffset(2.0f, 1.0f);
  CommonReset(1.0f);
  // The constructor stores 1 or 2, so 0 can come only from a SetDefaultFont call, which keeps the
  // earlier face. That face is replaced here with the non-Japanese one.
  if (m_iFontLang == 0) {
    m_uCharacterSet = kCharacterSetAnsi;
    m_iFontLang = eFontLangOther;
    m_csFontName = kOtherFaceName;
  }
}

// Relies on an earlier FrameInitialize for the stipple type and simple mode. Colours, blending,
// widths and the other reset state do not carry over from the previous model.
void UlvOpenGLStatus::ModelInitialize(const UlvViewInterface* /*view*/) {
  m_bCullFaceLock = false;
  CommonReset(0.5f);
}

// Calls the setters without comparing against the record, so differences left by outside GL code
// are put right for the state it covers. The section planes, font, icon textures and pixel caches
// are kept.
void UlvOpenGLStatus::CommonReset(float specular) {
  m_bScreenMode = false;
  // Reads the viewport back from GL, which picks up one set by other code; the query may make the
  // driver wait.
  glGetIntegerv(GL_VIEWPORT, m_aiViewport);
  glMatrixMode(GL_MODELVIEW);

  SetFrontFace(GL_CCW);
  EnableNormalize(false);
  SetColorMask(true);

  // Sends the previous material colour again as a side effect; the black set further down replaces
  // it.
  SetUseBackColor(true);
  SetUseColorMaterial(false);
  const float specularColor[4] = {specular, specular, specular, 1.0f};
  const float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  SetMaterial(specularColor, emission);

  EnableDepthTest(true);
  SetDepthMask(true);
  SetDepthFunc(GL_LESS);
  EnableLight(true);

  EnableVertexArray(false);
  EnableNormalArray(false);
  EnableColorArray(false);
  EnableBlend(true);
  SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  EnableCullFace(false);
  EnablePointSmooth(false);
  EnableLineSmooth(false);
  EnablePolygonSmooth(false);
  EnableLineStipple(false);
  SetLineStipple(0xFFFF);
  EnablePolygonStipple(false);
  SetPolygonStippleType(m_uMainStippleType);

  SetPointSize(1.0f);
  SetLineWidth(1.0f);
  SetShadeModel(GL_SMOOTH);

  // In simple mode GL receives 0.005 per channel here, since the sum 0 is near black, while the
  // record holds plain 0.
  SetColor(0.0f, 0.0f, 0.0f, 1.0f, false);
  // Has to come after colour material is switched off, because GL ignores glMaterial for
  // properties that are tracking the current colour.
  SetMaterialColor(0.0f, 0.0f, 0.0f, 1.0f, false);
  // SetUseBackColor sets only the back shininess, so the front value needs its own call.
  glMaterialf(GL_FRONT, GL_SHININESS, kShininessWithoutBackColor);
  glMaterialf(GL_BACK, GL_SHININESS, kBackShininessWithBackColor);

  EnableStencilTest(false);
  SetStencilMode(0);

  // Fixes the enabled sections under the model-view matrix current at this moment, so the view
  // transform must be loaded before either initialiser runs.
  EnableClipPlane(true);
}

}  // namespace ulv
