/*
 * Sets the display head to its empty state, at construction or on a later call, on top of the
 * common block head; the element lists are not touched.
 */
#include "outofcore/memory_block_face_edge.h"

namespace ulv {

UlvMemoryBlockFaceEdgeInterface::UlvMemoryBlockFaceEdgeInterface(uint32_t blockType) {
  InitializeDisplayHead(blockType);
}

void UlvMemoryBlockFaceEdgeInterface::InitializeDisplayHead(uint32_t blockType) {
  InitializeHead(blockType, s_iImageSize);
  m_iCoordinateWidth = 4;
  m_afGridOrigin[0] = m_afGridOrigin[1] = m_afGridOrigin[2] = 0.0f;
  m_fGridStep = 0.01f;
  m_iFlags = 0;
  m_iHeadWord = 0;
  m_iTransparencyWord = 0;
}

UlvMemoryBlockFaceEdge::~UlvMemoryBlockFaceEdge() = default;

}  // namespace ulv
