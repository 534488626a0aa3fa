/*
 * Forwards construction to the display-block base; destruction adds no work.
 */
#include "outofcore/face_edge_data.h"

namespace ulv {

UlvFaceEdgeData::UlvFaceEdgeData(uint32_t key, bool counted) : UlvDisplayBlock(key, counted) {}

UlvFaceEdgeData::~UlvFaceEdgeData() = default;

}  // namespace ulv
