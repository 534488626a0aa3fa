/*
 * Free functions that read and change the drawing settings, and the process-wide modes beside
 * them. The global modes forward to the data space's status. A per-view getter reads the given
 * view's settings, or the default ones for a null status; a per-view setter writes one view, or
 * with a null status the default and every open view. Most setters pass a member pointer to a few
 * small templates, which add a range check, the first highlight record or a repaint where needed.
 * UlvGetDarwLevel combines the frame-rate mode with a view's recent draw times to choose a level
 * of detail.
 */
#include "document/settings.h"

#include <vector>

#include "document/data_space.h"
#include "document/draw_status.h"
#include "document/view_interface.h"
#include "document/view_status.h"

namespace ulv {

namespace {

// ---------------------------------------------------------------- per-view access

const UlvDrawStatus& SettingsOf(const UlvViewStatus* status) {
  // The result refers to the live settings, so later writes show through it.
  return status != nullptr ? status->GetDrawStatus() : UlvDataSpace::GetDrawStatus();
}

// Applies write to the view's settings, or with a null status to the default
// settings and then to every open view's, in the open-view order.
template <class Write>
void WriteSettings(UlvViewStatus* status, const Write& write) {
  // With a view given, the default and the other views keep their values.
  if (status != nullptr) {
    write(status->GetDrawStatus());
    return;
  }
  // The default is written as well, so that a getter called with a null status returns the new
  // value. The loop then replaces whatever each open view had set for itself.
  write(UlvDataSpace::GetDrawStatus());
  for (UlvViewStatus* view : UlvDataSpace::GetInstance()->GetAllViewStatus()) write(view->GetDrawStatus());
}

// T is deduced from the member pointer, and the field is returned by value, so the caller holds a
// copy that later writes do not change.
template <class T>
T Get(const UlvViewStatus* status, T UlvDrawStatus::*field) {
  return SettingsOf(status).*field;
}

// T is deduced from both the field and the value, so the two types must agree exactly; an int32_t
// passed for a bool field does not compile.
template <class T>
void Set(UlvViewStatus* status, T UlvDrawStatus::*field, T value) {
  WriteSettings(status, [field, value](UlvDrawStatus& settings) { settings.*field = value; });
}

// The value is refused, by the default and every view alike, outside lo..hi.
void SetInRange(UlvViewStatus* status, int32_t UlvDrawStatus::*field, int32_t value, int32_t lo, int32_t hi) {
  // An outside value is dropped silently, not clamped: with 0..5, a 6 leaves the old value in
  // place, and the caller gets no sign of it.
  if (value >= lo && value <= hi) Set(status, field, value);
}

void SetColor(UlvViewStatus* status, UlvColorF UlvDrawStatus::*field, float r, float g, float b, float a) {
  Set(status, field, UlvColorF(r, g, b, a));
}

// The highlight colours are those of the first record, the one in use.
template <class T>
void SetHighlight(UlvViewStatus* status, T DrawColorRecord::*field, T value) {
  WriteSettings(status, [field, value](UlvDrawStatus& settings) {
    std::vector<DrawColorRecord>& records = settings.m_vDrawColorRecord;
    // front() needs a record, so an empty list first gets a default one. Its other colours then
    // hold their default values, and any records after the first are left alone.
    if (records.empty()) records.emplace_back();
    records.front().*field = value;
  });
}

void SetHighlightColor(UlvViewStatus* status, UlvColorF DrawColorRecord::*field, float r, float g, float b,
                       float a) {
  SetHighlight(status, field, UlvColorF(r, g, b, a));
}

// The stipple settings change the masks the views draw with: written for
// every view, each is asked to repaint.
template <class T>
void SetStipple(UlvViewStatus* status, T UlvDrawStatus::*field, T value) {
  // The value is stored everywhere before the first repaint is requested, so no window is asked to
  // draw with the old masks.
  Set(status, field, value);
  // For a single view no repaint is requested here; a caller that wants the change shown at once
  // has to ask for it.
  if (status != nullptr) return;
  for (UlvViewStatus* view : UlvDataSpace::GetInstance()->GetAllViewStatus()) {
    // A view status may have no window attached, and is then skipped.
    if (UlvViewInterface* window = view->GetUlvViewInterface()) window->UlvInvalidate();
  }
}

// ---------------------------------------------------------------- the plane background colour

constexpr float kUnsetPlaneColor = -1.0f;
// One colour for the whole process. The first component alone tells whether it is set.
float g_aPlaneBackgroundColor[4] = {kUnsetPlaneColor, kUnsetPlaneColor, kUnsetPlaneColor, kUnsetPlaneColor};

}  // namespace

// ---------------------------------------------------------------- global modes

bool UlvIsEmbedMode() { return UlvDataSpace::GetStatus().IsEmbedMode(); }
void UlvSetEmbedMode(bool on) { UlvDataSpace::GetStatus().SetEmbedMode(on); }
// This group takes no view: the value belongs to the data space's status. The setters here pass
// the value on as it is, without a range check of their own.
int32_t UlvGetDrawingMode() { return UlvDataSpace::GetStatus().GetDrawingMode(); }
void UlvSetDrawingMode(int32_t mode) { UlvDataSpace::GetStatus().SetDrawingMode(mode); }
bool UlvIsCaptureMode() { return UlvDataSpace::GetStatus().IsCaptureMode(); }
void UlvSetCaptureMode(bool on) { UlvDataSpace::GetStatus().SetCaptureMode(on); }
int32_t UlvGetTestExecute() { return UlvDataSpace::GetStatus().GetTestExecute(); }
void UlvSetTestExecute(int32_t value) { UlvDataSpace::GetStatus().SetTestExecute(value); }
int32_t UlvGetSimpleMode() { return UlvDataSpace::GetStatus().GetSimpleMode(); }
// Any nonzero mode counts as simple, a negative one included; callers that need to tell the modes
// apart use UlvGetSimpleMode.
bool UlvIsSimpleMode() { return UlvGetSimpleMode() != 0; }
void UlvSetSimpleMode(int32_t mode) { UlvDataSpace::GetStatus().SetSimpleMode(mode); }
bool UlvIsRichMemoryMode() { return UlvDataSpace::GetStatus().IsRichMemoryMode(); }
void UlvSetRichMemoryMode(bool on) { UlvDataSpace::GetStatus().SetRichMemoryMode(on); }
bool UlvIsForbidAutoInactivateMode() { return UlvDataSpace::GetStatus().IsForbidAutoInactivate(); }
void UlvSetForbidAutoInactivateMode(bool on) { UlvDataSpace::GetStatus().SetForbidAutoInactivate(on); }
bool UlvIsForceDisableMappingMode() { return UlvDataSpace::GetStatus().IsForceDisableMapping(); }
void UlvSetForceDisableMappingMode(bool on) { UlvDataSpace::GetStatus().SetForceDisableMapping(on); }
uint32_t UlvGetAvairableStackForUlvBase() { return UlvDataSpace::GetStatus().GetAvairableStackForUlvBase(); }
void UlvSetAvairableStackForUlvBase(uint32_t bytes) { UlvDataSpace::GetStatus().SetAvairableStackForUlvBase(bytes); }
uint32_t UlvGetFPSKeepMode() { return UlvDataSpace::GetStatus().GetFPSKeepMode(); }
void UlvSetFPSKeepMode(uint32_t fps) { UlvDataSpace::GetStatus().SetFPSKeepMode(fps); }

// Steps through 0, 5, 10, 15, 20 and back to 0. A value off that ladder, such as 7 or 30, also
// goes to 0, which UlvGetDarwLevel takes as no frame rate to keep.
void UlvChangeFPSKeepMode() {
  const uint32_t fps = UlvGetFPSKeepMode();
  UlvSetFPSKeepMode(fps == 0 || fps == 5 || fps == 10 || fps == 15 ? fps + 5 : 0);
}

uint32_t UlvGetOpenToDrawTime(uint32_t now) { return UlvDataSpace::GetStatus().GetOpenToDrawTime(now); }

// Gives the address of the shared array itself, even when no colour is set, so the return value
// must be checked before using it. Later calls of UlvSetPlaneBackgroundColor change what the
// pointer shows. A null out only asks whether a colour is set.
bool UlvGetPlaneBackgroundColor(float** out) {
  if (out != nullptr) *out = g_aPlaneBackgroundColor;
  // The limit lies halfway between the unset mark -1 and the lowest ordinary component 0, which
  // avoids comparing floats for equality.
  return g_aPlaneBackgroundColor[0] > -0.5f;
}

// rgba must hold four values; null returns the colour to unset. A red of -0.5 or less also reads
// as unset, whatever the other three are.
void UlvSetPlaneBackgroundColor(const float* rgba) {
  for (int i = 0; i < 4; ++i) g_aPlaneBackgroundColor[i] = rgba != nullptr ? rgba[i] : kUnsetPlaneColor;
}

// ---------------------------------------------------------------- per-view settings

int32_t UlvGetDebugSymbolLevel(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iDebugSymbolLevel); }
void UlvSetDebugSymbolLevel(UlvViewStatus* s, int32_t level) {
  SetInRange(s, &UlvDrawStatus::m_iDebugSymbolLevel, level, 0, 5);
}
bool UlvIsOcclusionMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bOcclusionMode); }
void UlvSetOcclusionMode(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bOcclusionMode, on); }
bool UlvIsShaderMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bShaderMode); }
void UlvSetShaderMode(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bShaderMode, on); }
bool UlvIsGlitterMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bGlitterMode); }
void UlvSetGlitterMode(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bGlitterMode, on); }
int32_t UlvGetShowAsmTreeMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iShowAsmTreeMode); }
void UlvSetShowAsmTreeMode(UlvViewStatus* s, int32_t mode) {
  SetInRange(s, &UlvDrawStatus::m_iShowAsmTreeMode, mode, 0, 2);
}
int32_t UlvGetShowAsmTreeSize(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iShowAsmTreeSize); }
void UlvSetShowAsmTreeSize(UlvViewStatus* s, int32_t size) {
  SetInRange(s, &UlvDrawStatus::m_iShowAsmTreeSize, size, 3, 16);
}
int32_t UlvGetShowAsmTreeLimit(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iShowAsmTreeLimit); }
void UlvSetShowAsmTreeLimit(UlvViewStatus* s, int32_t limit) {
  // 0 lies outside the accepted range but is a value of its own, so it bypasses the check. Limits
  // 1 to 7 are refused, as are negative ones.
  if (limit == 0) {
    Set(s, &UlvDrawStatus::m_iShowAsmTreeLimit, limit);
  } else {
    SetInRange(s, &UlvDrawStatus::m_iShowAsmTreeLimit, limit, 8, 65535);
  }
}
// The priority is two flags in one number: bit 0 is this one, bit 1 the instance path. Priority 1
// sets only the first, 2 only the second, 3 both and 0 neither.
bool UlvIsTopInstanceColorHighPriority(const UlvViewStatus* s) {
  return (Get(s, &UlvDrawStatus::m_iColorPriority) & 1) != 0;
}
// Greater than 1 equals testing bit 1 only while the value stays in 0..3, the range
// UlvSetColorPriority keeps.
bool UlvIsInstPathColorHighPriority(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iColorPriority) > 1; }
void UlvSetColorPriority(UlvViewStatus* s, int32_t priority) {
  SetInRange(s, &UlvDrawStatus::m_iColorPriority, priority, 0, 3);
}

// Stored in the settings themselves, while the highlight colours below go to the first colour
// record.
void UlvSetDefaultFaceColor(UlvViewStatus* s, uint32_t color) { Set(s, &UlvDrawStatus::m_uDefaultFaceColor, color); }
void UlvSetHighlightFaceColor(UlvViewStatus* s, uint32_t color) {
  SetHighlight(s, &DrawColorRecord::m_uHighlightFaceColor, color);
}
void UlvSetHighlightFaceBorderColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetHighlightColor(s, &DrawColorRecord::m_HighlightFaceBorderColor, r, g, b, a);
}
void UlvSetHighlightFaceBorderBlurColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetHighlightColor(s, &DrawColorRecord::m_HighlightFaceBorderBlurColor, r, g, b, a);
}
void UlvSetHighlightEdgeColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetHighlightColor(s, &DrawColorRecord::m_HighlightEdgeColor, r, g, b, a);
}
void UlvSetHighlightEdgeBlurColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetHighlightColor(s, &DrawColorRecord::m_HighlightEdgeBlurColor, r, g, b, a);
}
void UlvSetHighlightMMBoxColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetHighlightColor(s, &DrawColorRecord::m_HighlightMMBoxColor, r, g, b, a);
}
void UlvSetHighlightMMBoxBlurColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetHighlightColor(s, &DrawColorRecord::m_HighlightMMBoxBlurColor, r, g, b, a);
}
// From here on the colours are again fields of the settings, so no colour record is created or
// touched.
void UlvSetPMIColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_PMIColor, r, g, b, a);
}
void UlvSetObscureEdgeColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_ObscureEdgeColor, r, g, b, a);
}
void UlvSetNormalEdgeColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_NormalEdgeColor, r, g, b, a);
}
void UlvSetNotableEdgeColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_NotableEdgeColor, r, g, b, a);
}
void UlvSetAsmTreeThumbnailProtectorColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_AsmTreeThumbnailProtectorColor, r, g, b, a);
}
void UlvSetProgressMinColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_ProgressMinColor, r, g, b, a);
}
void UlvSetProgressMaxColor(UlvViewStatus* s, float r, float g, float b, float a) {
  SetColor(s, &UlvDrawStatus::m_ProgressMaxColor, r, g, b, a);
}

// A view with a window is asked for its own answer, and the stored field is read only without one.
// UlvIsDrawLine follows the same rule.
bool UlvIsDrawTriangle(UlvViewStatus* s) {
  UlvViewInterface* view = s != nullptr ? s->GetUlvViewInterface() : nullptr;
  return view != nullptr ? view->UlvIsDrawTriangle() : Get(s, &UlvDrawStatus::m_bDrawTriangle);
}
void UlvSetDrawTriangle(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bDrawTriangle, on); }
bool UlvIsDrawLine(UlvViewStatus* s) {
  UlvViewInterface* view = s != nullptr ? s->GetUlvViewInterface() : nullptr;
  return view != nullptr ? view->UlvIsDrawLine() : Get(s, &UlvDrawStatus::m_bDrawLine);
}
void UlvSetDrawLine(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bDrawLine, on); }
bool UlvIsRestrictOperationToCurrentAssemblyMode(const UlvViewStatus* s) {
  return Get(s, &UlvDrawStatus::m_bRestrictOperationToCurrentAssemblyMode);
}
void UlvSetRestrictOperationToCurrentAssemblyMode(UlvViewStatus* s, bool on) {
  Set(s, &UlvDrawStatus::m_bRestrictOperationToCurrentAssemblyMode, on);
}
bool UlvIsDrawSelectedSharedInstanceMode(const UlvViewStatus* s) {
  return Get(s, &UlvDrawStatus::m_bDrawSelectedSharedInstanceMode);
}
// UlvSelectionManager::CreateSelection reads this when a tree node is selected. Changing it later
// neither fills nor empties the shared-instance list of a node already selected.
void UlvSetDrawSelectedSharedInstanceMode(UlvViewStatus* s, bool on) {
  Set(s, &UlvDrawStatus::m_bDrawSelectedSharedInstanceMode, on);
}
bool UlvIsShowProgressMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bShowProgressMode); }
void UlvSetShowProgressMode(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bShowProgressMode, on); }
bool UlvIsDrawPmiMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bDrawPmiMode); }
void UlvSetDrawPmiMode(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bDrawPmiMode, on); }
bool UlvIsBothSideSameColorMode(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bBothSideSameColorMode); }
void UlvSetBothSideSameColorMode(UlvViewStatus* s, bool on) {
  Set(s, &UlvDrawStatus::m_bBothSideSameColorMode, on);
}
bool UlvIsEnablePickFace(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bEnablePickFace); }
void UlvSetEnablePickFace(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bEnablePickFace, on); }
bool UlvIsEnablePickEdge(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bEnablePickEdge); }
void UlvSetEnablePickEdge(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bEnablePickEdge, on); }
bool UlvIsDrawTreeSelection(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bDrawTreeSelection); }
void UlvSetDrawTreeSelection(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bDrawTreeSelection, on); }
bool UlvIsDrawSimpleSelection(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bDrawSimpleSelection); }
void UlvSetDrawSimpleSelection(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bDrawSimpleSelection, on); }
bool UlvIsDrawWithDefaultColor(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bDrawWithDefaultColor); }
void UlvSetDrawWithDefaultColor(UlvViewStatus* s, bool on) { Set(s, &UlvDrawStatus::m_bDrawWithDefaultColor, on); }
bool UlvIsEnableModelStipple(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_bEnableModelStipple); }
// This and the two stipple type setters go through SetStipple, so a null status also repaints the
// open views. The types are stored without a range check.
void UlvSetEnableModelStipple(UlvViewStatus* s, bool on) { SetStipple(s, &UlvDrawStatus::m_bEnableModelStipple, on); }
int32_t UlvGetModelStippleType(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iModelStippleType); }
void UlvSetModelStippleType(UlvViewStatus* s, int32_t type) {
  SetStipple(s, &UlvDrawStatus::m_iModelStippleType, type);
}
int32_t UlvGetMainStippleType(const UlvViewStatus* s) { return Get(s, &UlvDrawStatus::m_iMainStippleType); }
void UlvSetMainStippleType(UlvViewStatus* s, int32_t type) { SetStipple(s, &UlvDrawStatus::m_iMainStippleType, type); }

// ---------------------------------------------------------------- level of detail

uint32_t UlvGetDarwLevel(UlvViewInterface* view, uint32_t levelNum, uint32_t level) {
  // A higher level is a coarser one. The result is the given level or up to two steps coarser, so
  // this function never refines; going back to a finer level is left to the caller.
  const uint32_t fps = UlvGetFPSKeepMode();
  // Without a frame rate to keep, the level is returned untouched, even one at or beyond levelNum.
  if (fps == 0) return level;
  // Time allowed per frame in milliseconds, which is therefore the unit the draw times are
  // compared in: 20 frames per second allow 50.
  const double budget = 1000.0 / fps;
  if (levelNum == 0) return 0;  // no level to draw; levelNum - 1 would wrap
  const uint32_t last = levelNum - 1;
  if (level >= last) return last;
  // With no measured times the guess is one step coarser. level is below last here, so the step
  // stays within the levels.
  if (view == nullptr || view->GetDrawTimeInfo().empty()) return level + 1;
  // Weights i / k for the i-th of k times, oldest first: k cancels.
  const std::vector<double>& times = view->GetDrawTimeInfo();
  double weighted = 0.0;
  double weights = 0.0;
  // Later frames weigh more, so the level reacts to a recent slowdown. Times 10, 20, 60 give (10 +
  // 40 + 180) / 6, about 38.3, where a plain mean gives 30. The list is not empty here, so weights
  // is at least 1.
  for (size_t i = 0; i < times.size(); ++i) {
    weighted += static_cast<double>(i + 1) * times[i];
    weights += static_cast<double>(i + 1);
  }
  const double average = weighted / weights;
  if (average < budget) return level;
  // level < last here, so neither sum wraps.
  const uint32_t coarser = average < 2.0 * budget ? level + 1 : level + 2;
  // Two steps can pass the end: with 4 levels and level 2, the sum 4 is brought back to 3.
  return coarser < last ? coarser : last;
}

}  // namespace ulv
