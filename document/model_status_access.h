// Shortcuts into an open model by its model status, and the data space's
// test model: the root instance block's box, the face, edge or triangle
// section of a display block found by id, whether models are open and the
// key owner of the one open model. They stand on the key-owner shortcuts of
// outofcore/model_access.h.
//
// A null model status, or one without a key owner, makes every lookup fail.
// A returned element pointer is valid while its block stays loaded: the
// next activation of another display block of its class may reuse the
// memory record (see block_class.h).
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

class UlvModelStatus;
class UlvOutOfCoreManagerKeyOwner;
struct UlvEdgeDispLine;
struct UlvFaceDispPolygon;

// The box of the model's root instance block, minimum x, y, z in box[0] and
// maximum x, y, z in box[1]. False (box unchanged) without a root instance
// block or when its box's minimum x lies above its maximum x.
ULV_API bool UlvGetMMBox(const UlvModelStatus* status, double box[2][3]);

// The first face (edge) in list order, free records skipped, whose id is id,
// of the face/edge block at position; null when position names no face/edge
// block, the block has no memory record or no faces (edges), or none
// matches. Ids are 32-bit: an id above 4294967295 matches nothing.
ULV_API const UlvFaceDispPolygon* UlvGetFaceDispPolygon(const UlvModelStatus* status, uint64_t position, uint64_t id);
ULV_API const UlvEdgeDispLine* UlvGetEdgeDispLine(const UlvModelStatus* status, uint64_t position, uint64_t id);

// True when the data space has at least one open model.
ULV_API bool UlvIsSetTestData();
// The key owner of the open model when exactly one is open, else null.
ULV_API UlvOutOfCoreManagerKeyOwner* UlvGetTestOutOfCoreManagerKeyOwner();

}  // namespace ulv
