/*
 * Returns the drawing state to its starting values at two depths: a frame reset ends with the same
 * per-model reset that is run before each model, so both leave identical model state.
 */
#include "render/draw_info.h"

#include <cstring>

#include "document/data_space.h"

namespace ulv {

void UlvDrawDebugInfo::ResetAllValue() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

UlvDrawInfo::UlvDrawInfo() : m_Settings(UlvDataSpace::GetDrawStatus()) {}

void UlvDrawInfo::FrameInitialize(const UlvViewInterface* view) {
  m_mapSimplePickResult.clear();
  m_Settings = UlvGetFrameSettings(view);
  m_fPixelSize = 1.0f;
  m_bDrawTriangle = true;
  m_bDrawLine = true;
  m_Viewport = CRect(0, 0, 1024, 768);
  m_ViewDirection = EVector3(0.0, 0.0, 1.0);
  m_uLevel = 0;
  m_pKeyOwner = nullptr;
  m_pModel = nullptr;
  // m_Selection keeps the hit of an earlier frame, so it means something only while the depth
  // differs from s_dNoHit.
  m_PickResult.m_dDepth = st_PickResult::s_dNoHit;
  ResetModelState();
}

void UlvDrawInfo::ModelInitialize() { ResetModelState(); }

void UlvDrawInfo::ResetModelState() {
  m_bStrip = true;
  m_listModelTreeHighlight.clear();
  m_listModelSimpleHighlight.clear();
  m_setHighlightStyle.clear();
  m_iTreeThumbnail = -1;
  m_bTransparentPass = false;
  m_CurrentPart = ToBeDrawPartInstanceInfo();
}

}  // namespace ulv
