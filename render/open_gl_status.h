// The drawer's record of the OpenGL state it has set, one per drawer, used on
// the thread that owns the view's GL context.
//
// Every state change of the drawing code goes through this record: through
// its setters, which always reach GL and then store the value, or through the
// scoped guards of render/auto_restore.h, which compare the wanted value with
// the stored one and reach GL only on a change. The cache stays in step with
// GL as long as nothing changes the guarded state behind its back; it is
// trusted from the first FrameInitialize on (before that the constructor's
// values are GL's own defaults, except the colour mask, recorded as off).
//
// Besides GL state it holds what a frame needs: the colour and material last
// asked for (the highlight lift is applied only on the way to GL), six section
// planes, the text font, the icon textures and pixel caches of the drawer, and
// the view's stipple and colour settings copied at the start of each frame.
//
// Ownership: the record owns its strings and vectors and refers to nothing.
// Copies copy every field; a move copies every field and takes over the three
// vectors (icon ids and both pixel caches), leaving the source's empty.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "foundation/color.h"
#include "foundation/matrix4.h"
#include "foundation/vector3.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvViewInterface;
class UlvOpenGLDraw;
class UlvOpenGLDrawAssemblyTree;

struct UlvAutoRestore_SetViewport;
struct UlvAutoRestore_UseBackColor;
struct UlvAutoRestore_CullFaceTransparentProtect;
struct UlvAutoRestore_SetColorMask;
struct UlvAutoRestore_Blend;
struct UlvAutoRestore_ShadeModel;
struct UlvAutoRestore_CullFace;
struct UlvAutoRestore_NormalArray;
struct UlvAutoRestore_LineSmooth;
struct UlvAutoRestore_SetDepthFunc;
struct UlvAutoRestore_VertexArray;
struct UlvAutoRestore_LineWidth;
struct UlvAutoRestore_PolygonStipple;
struct UlvAutoRestore_LineStipple;
struct UlvAutoRestore_Light;
struct UlvAutoRestore_Color;
struct UlvAutoRestore_ClipPlane;
struct UlvAutoRestore_FrontFace;
struct UlvAutoRestore_DepthTest;
struct UlvAutoRestore_SetDepthMask;
struct UlvAutoRestore_ScreenMode;
struct UlvAutoRestore_PushModelViewMatrix;
struct UlvAutoRestore_BlendFunc;
struct UlvAutoRestore_PolygonSmooth;
struct UlvAutoRestore_SectionInfo;
struct UlvAutoRestore_ColorArray;
struct UlvAutoRestore_PointSmooth;
struct UlvAutoRestore_PointSize;

// A section plane: the points with normal . (x - point) <= 0 are kept, the
// side the normal points to is cut away. The normal need not be of unit
// length. Also the record the section preview draws from.
struct ULV_API st_SectionInfo {
  bool m_bEnable = false;
  ECoord3 m_Point;
  EVector3 m_Normal;
  CString m_csName;
};

class ULV_API UlvOpenGLStatus {
 public:
  // The text font's language: 1 for a Japanese user interface, 2 for any
  // other. Other values can be stored (SetDefaultFont) and choose no font.
  enum FontLang : int32_t {
    eFontLangJapanese = 1,
    eFontLangOther = 2,
  };

  // As a polygon stipple type: the main stipple type of the current frame.
  static constexpr uint32_t s_iCurrnetStippleType = 10000;
  static constexpr int32_t s_iSectionCount = 6;

  // GL's defaults (colour mask off); the font follows the user-interface
  // language held in the data-space status.
  UlvOpenGLStatus();
  ~UlvOpenGLStatus();
  UlvOpenGLStatus(const UlvOpenGLStatus& other);
  UlvOpenGLStatus(UlvOpenGLStatus&& other);
  UlvOpenGLStatus& operator=(const UlvOpenGLStatus& other);
  UlvOpenGLStatus& operator=(UlvOpenGLStatus&& other);

  // Stores the colour as asked, then sends it lifted with glColor4f: with
  // highlight a quarter of the way to white and alpha at least 0.75; without,
  // a near-black colour in simple mode gets 0.005 added to each channel so it
  // stays apart from the cleared background.
  void SetColor(float r, float g, float b, float a, bool highlight);
  void SetColor(const UlvColorF& color, bool highlight);
  // The record's alpha multiplied by alphaScale.
  void SetColor(const UlvColorF& color, float alphaScale, bool highlight);
  // A packed 0xRRGGBBAA colour, each byte times 1/255.
  void SetColor(uint32_t rgba, bool highlight);
  // Stores the material colour as asked, then sets GL_AMBIENT_AND_DIFFUSE of
  // the front to the lifted colour and of the back to 0.3 times its red,
  // green and blue (alpha kept) while back colour is on and both sides do not
  // share one colour, else to the front's.
  void SetMaterialColor(float r, float g, float b, float a, bool highlight);
  void SetMaterialColor(const UlvColorF& color, bool highlight);
  void SetMaterialColor(uint32_t rgba, bool highlight);
  // Red, green and blue from the packed colour, alpha from the third
  // argument clamped to 255.
  void SetMaterialColor(uint32_t rgba, bool highlight, uint32_t alpha);
  // The values of the last call as asked, not lifted.
  void GetLastColor(float& r, float& g, float& b, float& a, bool& highlight) const;
  void GetLastMaterialColor(float& r, float& g, float& b, float& a, bool& highlight) const;

  // Stores section index 0..5 (others are ignored); no GL call: the plane
  // reaches GL at the next EnableClipPlane.
  void SetClipPlane(int32_t index, const st_SectionInfo& section);
  // A copy of section index, or a disabled record (zero point and normal,
  // empty name) for an index outside 0..5.
  st_SectionInfo GetClipPlane(int32_t index) const;
  // Applies every enabled section as its GL clip plane when on (under the
  // model-view matrix current now) and disables the others, or disables all
  // six when off; then records the switch.
  void EnableClipPlane(bool on);
  bool IsEnableClipPlane() const { return m_bClipPlaneEnabled; }
  // Whether any section is enabled, whatever the switch says.
  bool IsAtLeastOneClipPlaneEnable() const;
  // Whether point q (three doubles) is cut away by the first enabled section
  // (only that one): true on the normal's side or for a NaN, false when no
  // section is enabled. The switch is not consulted.
  bool IsCliped(const double* q) const;

  // glEnable or glDisable(GL_STENCIL_TEST), recorded.
  void EnableStencilTest(bool on);
  // 0: draw only where the stencil is not 1; 1: mark drawn pixels with 1;
  // other modes reach no GL call. The mode is stored in every case.
  void SetStencilMode(uint32_t mode);

  // Chooses the text font of a language: 1 character set 128 and
  // "ＭＳ ゴシック" (in the ANSI code page), 2 character set 0 and
  // "Courier New"; another value is only stored. Nothing happens when the
  // language is the stored one and a face name is set.
  void SetDefaultFont(FontLang lang);
  const CString& GetFontName() const { return m_csFontName; }
  unsigned char GetCharacterSet() const { return m_uCharacterSet; }

  // Set by the host while the eye is inside the models' box: back faces are
  // then not culled.
  void SetViewPointInMMBox(bool inside) { m_bViewPointInMMBox = inside; }
  bool IsViewPointInMMBox() const { return m_bViewPointInMMBox; }

  // Start of every drawn or picked frame: copies the frame settings from the
  // view's display settings (the data space's defaults for a null view or
  // one without a status record) and the data space's simple mode, sets
  // two-sided lighting and the fill polygon offset, then resets GL and the
  // cache to the library defaults (specular 1).
  void FrameInitialize(const UlvViewInterface* view);
  // Before each model of a frame: the same reset with specular 0.5. The
  // frame settings stay as FrameInitialize copied them.
  void ModelInitialize(const UlvViewInterface* view);

 private:
  friend class UlvOpenGLDraw;
  friend class UlvOpenGLDrawAssemblyTree;
  friend struct UlvAutoRestore_SetViewport;
  friend struct UlvAutoRestore_UseBackColor;
  friend struct UlvAutoRestore_CullFaceTransparentProtect;
  friend struct UlvAutoRestore_SetColorMask;
  friend struct UlvAutoRestore_Blend;
  friend struct UlvAutoRestore_ShadeModel;
  friend struct UlvAutoRestore_CullFace;
  friend struct UlvAutoRestore_NormalArray;
  friend struct UlvAutoRestore_LineSmooth;
  friend struct UlvAutoRestore_SetDepthFunc;
  friend struct UlvAutoRestore_VertexArray;
  friend struct UlvAutoRestore_LineWidth;
  friend struct UlvAutoRestore_PolygonStipple;
  friend struct UlvAutoRestore_LineStipple;
  friend struct UlvAutoRestore_Light;
  friend struct UlvAutoRestore_Color;
  friend struct UlvAutoRestore_ClipPlane;
  friend struct UlvAutoRestore_FrontFace;
  friend struct UlvAutoRestore_DepthTest;
  friend struct UlvAutoRestore_SetDepthMask;
  friend struct UlvAutoRestore_ScreenMode;
  friend struct UlvAutoRestore_PushModelViewMatrix;
  friend struct UlvAutoRestore_BlendFunc;
  friend struct UlvAutoRestore_PolygonSmooth;
  friend struct UlvAutoRestore_SectionInfo;
  friend struct UlvAutoRestore_ColorArray;
  friend struct UlvAutoRestore_PointSmooth;
  friend struct UlvAutoRestore_PointSize;
  // Tests read the cached values through it.
  friend struct UlvOpenGLStatusTestPeer;

  // Each makes its GL call unconditionally, then stores the value.
  void SetFrontFace(uint32_t mode);
  void EnableNormalize(bool on);
  void SetColorMask(bool on);
  void SetUseColorMaterial(bool on);
  // GL_SPECULAR, then GL_EMISSION, of both faces; a null pointer leaves that
  // part alone.
  void SetMaterial(const float* specular, const float* emission);
  // Stores the flag, re-applies the last material colour so the back
  // material follows it, and sets the back shininess (10 on, 29 off).
  void SetUseBackColor(bool on);
  void EnableDepthTest(bool on);
  // Does nothing while the cull-face lock is set.
  void SetDepthMask(bool on);
  void SetDepthFunc(uint32_t func);
  void EnableLight(bool on);
  void EnableVertexArray(bool on);
  void EnableNormalArray(bool on);
  void EnableColorArray(bool on);
  void EnableBlend(bool on);
  void SetBlendFunc(uint32_t source, uint32_t destination);
  // No GL call: freezes cull face and depth mask while set.
  void EnableCullFaceTransparentProtect(bool on) { m_bCullFaceLock = on; }
  // Does nothing while the cull-face lock is set.
  void EnableCullFace(bool on);
  void EnablePointSmooth(bool on);
  void EnableLineSmooth(bool on);
  void EnablePolygonSmooth(bool on);
  void EnableLineStipple(bool on);
  // glLineStipple(1, pattern).
  void SetLineStipple(uint16_t pattern);
  void EnablePolygonStipple(bool on);
  // glPolygonStipple with the mask of the type (s_iCurrnetStippleType stands
  // for the frame's main stipple type); stores the type as passed.
  void SetPolygonStippleType(uint32_t type);
  void SetPointSize(float size);
  void SetLineWidth(float width);
  void SetShadeModel(uint32_t mode);
  // glViewport; the cached viewport (the one last read from GL) stays.
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  // glMatrixMode(GL_MODELVIEW), glPushMatrix, glMultMatrixd; nothing cached.
  void PushModelViewMatrix(const EFixedMatrix4& matrix);
  // glMatrixMode(GL_MODELVIEW), glPopMatrix.
  void PopModelViewMatrix();

  // The colour as sent to GL (see SetColor).
  void Lift(float rgba[4], bool highlight) const;
  // The reset both initialisers end in: every GL call made whatever the
  // cache holds.
  void CommonReset(float specular);

  // Declaration order as the record is laid out; see the setters for what
  // each mirrors.
  uint32_t m_uFrontFace = GL_CCW;
  bool m_bNormalize = false;
  bool m_bScreenMode = false;  // a screen-mode guard holds a pixel projection
  int32_t m_aiViewport[4] = {0, 0, 1, 1};  // as last read from GL
  bool m_bColorMask = false;
  float m_afLastColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // as asked, not lifted
  bool m_bLastColorHighlight = false;
  float m_afLastMaterialColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool m_bLastMaterialColorHighlight = false;
  float m_afSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_afEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool m_bColorMaterial = false;
  bool m_bUseBackColor = true;
  int32_t m_iFontLang = eFontLangOther;
  unsigned char m_uCharacterSet = 0;
  CString m_csFontName;
  bool m_bDepthTest = true;
  bool m_bDepthMask = true;
  uint32_t m_uDepthFunc = GL_LESS;
  bool m_bStencilTest = false;
  int32_t m_iStencilMode = 0;
  bool m_bLighting = true;
  bool m_bVertexArray = false;
  bool m_bNormalArray = false;
  bool m_bColorArray = false;
  bool m_bBlend = true;
  uint32_t m_uBlendSource = GL_SRC_ALPHA;
  uint32_t m_uBlendDestination = GL_ONE_MINUS_SRC_ALPHA;
  bool m_bCullFaceLock = false;
  bool m_bCullFace = false;
  bool m_bPointSmooth = false;
  bool m_bLineSmooth = false;
  bool m_bPolygonSmooth = false;
  bool m_bLineStipple = false;
  uint16_t m_uLineStipplePattern = 0xFFFF;
  bool m_bPolygonStipple = false;
  uint32_t m_uPolygonStippleType = 125;  // as passed, 10000 included
  float m_fPointSize = 1.0f;
  float m_fLineWidth = 1.0f;
  uint32_t m_uShadeModel = GL_SMOOTH;
  st_SectionInfo m_aSection[s_iSectionCount];
  bool m_bClipPlaneEnabled = true;  // whether enabled sections are applied
  bool m_bViewPointInMMBox = false;
  bool m_bIconTexturesLoaded = false;
  std::vector<uint32_t> m_vIconTextureId;  // GL texture names of the icons
  std::vector<float> m_vDepthPixelCache;   // window depths, one per pixel
  std::vector<uint32_t> m_vColorPixelCache;  // window RGBA pixels
  // Frame settings, copied by FrameInitialize.
  bool m_bShaderMode = false;
  bool m_bSimpleMode = false;  // the data space's simple mode is not 0
  bool m_bBothSideSameColor = false;
  bool m_bModelStipple = false;
  uint32_t m_uModelStippleType = 25;
  uint32_t m_uMainStippleType = 125;  // what s_iCurrnetStippleType stands for
};

}  // namespace ulv
