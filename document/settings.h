// The settings functions: how the host sets the library's modes and each
// view's display settings, and how the drawer and the rest of the library
// read them back.
//
// Global modes live in the data space's status record (UlvDataSpace::
// GetStatus). Their setters forward to the record's own setters, which alone
// decide what is accepted (the ranges, the cap of 60 frames per second, the
// memory modes changing only while no model is open).
//
// Per-view settings live in each view status's UlvDrawStatus, with a default
// copy in the data space that every view opened later starts from. Every
// per-view function takes the view status first:
//   - a getter given a status reads that view's setting; given null it reads
//     the default settings;
//   - a setter given a status writes that view's setting only and
//     invalidates nothing; given null it writes the default settings and
//     then the setting of every open view, in the open-view order;
//   - a value outside the accepted range (given beside each setter) changes
//     nothing anywhere.
// The colour setters write the colour of the same name; the highlight ones
// write the first (the used) highlight colour record.
//
// Single-threaded: called from the host's GUI thread only.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

class UlvViewInterface;
class UlvViewStatus;

// ---------------------------------------------------------------- global modes

ULV_API bool UlvIsEmbedMode();
ULV_API void UlvSetEmbedMode(bool on);
// 0..3.
ULV_API int32_t UlvGetDrawingMode();
ULV_API void UlvSetDrawingMode(int32_t mode);
ULV_API bool UlvIsCaptureMode();
ULV_API void UlvSetCaptureMode(bool on);
// 0..1.
ULV_API int32_t UlvGetTestExecute();
ULV_API void UlvSetTestExecute(int32_t value);
// 0..3; UlvIsSimpleMode is true for any mode but 0.
ULV_API int32_t UlvGetSimpleMode();
ULV_API bool UlvIsSimpleMode();
ULV_API void UlvSetSimpleMode(int32_t mode);
// Changed only while no model is open.
ULV_API bool UlvIsRichMemoryMode();
ULV_API void UlvSetRichMemoryMode(bool on);
ULV_API bool UlvIsForbidAutoInactivateMode();
ULV_API void UlvSetForbidAutoInactivateMode(bool on);
ULV_API bool UlvIsForceDisableMappingMode();
ULV_API void UlvSetForceDisableMappingMode(bool on);
// Bytes a block reader or writer may take from the stack.
ULV_API uint32_t UlvGetAvairableStackForUlvBase();
ULV_API void UlvSetAvairableStackForUlvBase(uint32_t bytes);
// Frames per second wanted (0: no level-of-detail control); above 60 is
// stored as 60.
ULV_API uint32_t UlvGetFPSKeepMode();
ULV_API void UlvSetFPSKeepMode(uint32_t fps);
// Steps the FPS keep mode round 0, 5, 10, 15, 20 and back to 0; any other
// mode goes to 0.
ULV_API void UlvChangeFPSKeepMode();
// The milliseconds from the last model open to the first draw after it (see
// UlvDataSpaceStatus::GetOpenToDrawTime), now being the current time.
ULV_API uint32_t UlvGetOpenToDrawTime(uint32_t now);

// The process-wide plane background colour, four floats RGBA, all -1 until
// set (not part of any record or snapshot). The setter copies four floats,
// or unsets the colour when given null. The getter stores a pointer to the
// four floats (valid for the whole process) in *out when out is given and
// returns true when a colour is set (red above -0.5).
ULV_API bool UlvGetPlaneBackgroundColor(float** out);
ULV_API void UlvSetPlaneBackgroundColor(const float* rgba);

// ---------------------------------------------------------------- per-view settings

// 0..5; 5 turns every draw and pick entry point into a no-op.
ULV_API int32_t UlvGetDebugSymbolLevel(const UlvViewStatus* status);
ULV_API void UlvSetDebugSymbolLevel(UlvViewStatus* status, int32_t level);
ULV_API bool UlvIsOcclusionMode(const UlvViewStatus* status);
ULV_API void UlvSetOcclusionMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsShaderMode(const UlvViewStatus* status);
ULV_API void UlvSetShaderMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsGlitterMode(const UlvViewStatus* status);
ULV_API void UlvSetGlitterMode(UlvViewStatus* status, bool on);
// 0..2.
ULV_API int32_t UlvGetShowAsmTreeMode(const UlvViewStatus* status);
ULV_API void UlvSetShowAsmTreeMode(UlvViewStatus* status, int32_t mode);
// 3..16.
ULV_API int32_t UlvGetShowAsmTreeSize(const UlvViewStatus* status);
ULV_API void UlvSetShowAsmTreeSize(UlvViewStatus* status, int32_t size);
// 0, or 8..65535.
ULV_API int32_t UlvGetShowAsmTreeLimit(const UlvViewStatus* status);
ULV_API void UlvSetShowAsmTreeLimit(UlvViewStatus* status, int32_t limit);
// The colour priority, 0..3, read as two flags: the top instance's colour
// comes first for an odd value, the instance path's for a value above 1.
ULV_API bool UlvIsTopInstanceColorHighPriority(const UlvViewStatus* status);
ULV_API bool UlvIsInstPathColorHighPriority(const UlvViewStatus* status);
ULV_API void UlvSetColorPriority(UlvViewStatus* status, int32_t priority);

// Packed 0xRRGGBBAA colours.
ULV_API void UlvSetDefaultFaceColor(UlvViewStatus* status, uint32_t color);
ULV_API void UlvSetHighlightFaceColor(UlvViewStatus* status, uint32_t color);
// Four floats each.
ULV_API void UlvSetHighlightFaceBorderColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetHighlightFaceBorderBlurColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetHighlightEdgeColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetHighlightEdgeBlurColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetHighlightMMBoxColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetHighlightMMBoxBlurColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetPMIColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetObscureEdgeColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetNormalEdgeColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetNotableEdgeColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetAsmTreeThumbnailProtectorColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetProgressMinColor(UlvViewStatus* status, float r, float g, float b, float a);
ULV_API void UlvSetProgressMaxColor(UlvViewStatus* status, float r, float g, float b, float a);

// Given a status, these two ask its view (UlvViewInterface::UlvIsDrawTriangle,
// UlvIsDrawLine), which a host's view may answer otherwise; a status without
// a view answers from its settings. (They take the status as it is, not
// const: the view's slots are not const.)
ULV_API bool UlvIsDrawTriangle(UlvViewStatus* status);
ULV_API void UlvSetDrawTriangle(UlvViewStatus* status, bool on);
ULV_API bool UlvIsDrawLine(UlvViewStatus* status);
ULV_API void UlvSetDrawLine(UlvViewStatus* status, bool on);
ULV_API bool UlvIsRestrictOperationToCurrentAssemblyMode(const UlvViewStatus* status);
ULV_API void UlvSetRestrictOperationToCurrentAssemblyMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsDrawSelectedSharedInstanceMode(const UlvViewStatus* status);
ULV_API void UlvSetDrawSelectedSharedInstanceMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsShowProgressMode(const UlvViewStatus* status);
ULV_API void UlvSetShowProgressMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsDrawPmiMode(const UlvViewStatus* status);
ULV_API void UlvSetDrawPmiMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsBothSideSameColorMode(const UlvViewStatus* status);
ULV_API void UlvSetBothSideSameColorMode(UlvViewStatus* status, bool on);
ULV_API bool UlvIsEnablePickFace(const UlvViewStatus* status);
ULV_API void UlvSetEnablePickFace(UlvViewStatus* status, bool on);
ULV_API bool UlvIsEnablePickEdge(const UlvViewStatus* status);
ULV_API void UlvSetEnablePickEdge(UlvViewStatus* status, bool on);
ULV_API bool UlvIsDrawTreeSelection(const UlvViewStatus* status);
ULV_API void UlvSetDrawTreeSelection(UlvViewStatus* status, bool on);
ULV_API bool UlvIsDrawSimpleSelection(const UlvViewStatus* status);
ULV_API void UlvSetDrawSimpleSelection(UlvViewStatus* status, bool on);
ULV_API bool UlvIsDrawWithDefaultColor(const UlvViewStatus* status);
ULV_API void UlvSetDrawWithDefaultColor(UlvViewStatus* status, bool on);
// The model stipple and the two stipple masks. Given null, the setters also
// invalidate every open view (UlvInvalidate) once all are written.
ULV_API bool UlvIsEnableModelStipple(const UlvViewStatus* status);
ULV_API void UlvSetEnableModelStipple(UlvViewStatus* status, bool on);
ULV_API int32_t UlvGetModelStippleType(const UlvViewStatus* status);
ULV_API void UlvSetModelStippleType(UlvViewStatus* status, int32_t type);
ULV_API int32_t UlvGetMainStippleType(const UlvViewStatus* status);
ULV_API void UlvSetMainStippleType(UlvViewStatus* status, int32_t type);

// ---------------------------------------------------------------- level of detail

// The level of detail to draw next (higher levels draw less), from the
// level the drawer would draw, the number of levels and the view's recent
// frame times against the FPS keep mode's budget of 1000 / fps milliseconds:
//   - FPS keep mode 0: level as given;
//   - no levels: 0; level at or past the last: the last; the last: itself;
//   - no frame time recorded (or no view): level + 1;
//   - else the frame times' average, weighted 1, 2, ... k from the oldest
//     to the newest: below the budget level, below twice the budget
//     level + 1, else level + 2, never past the last level.
ULV_API uint32_t UlvGetDarwLevel(UlvViewInterface* view, uint32_t levelNum, uint32_t level);

}  // namespace ulv
