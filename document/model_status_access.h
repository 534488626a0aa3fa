// Shortcuts into an open model by its model status, and the data space's
// test model: the root instance block's box, the face or edge of a display
// block found by id, the corners of a triangle of a triangle section,
// whether models are open and the key owner of the one open model. They stand on the key-owner shortcuts of
// outofcore/model_access.h.
//
// A null model status, or one without a key owner, makes every lookup fail.
// A returned element pointer is valid while its block stays loaded: the
// next activation of another display block of its class may reuse the
// memory record (see block_class.h).
#pragma once

#include <cstdint>

#include "platform/cstring.h"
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

// The corners of one triangle of a triangle section: section sectionIndex of
// the polygon-element block at position, which must be a section (not a
// free record) of id sectionId. A triangle below the section's triangle
// count has the drawing-set vertices named by its three indices 3t, 3t + 1
// and 3t + 2; a larger one counts as an index position t in the strip tail,
// the triangle of the indices at t - 2, t - 1 and t (t at least 2 and below
// the number of indices). corners[k] receives corner k's x, y and z. False
// (corners unchanged) for a null status, key owner or corners, a block of
// another type or without a memory record, a section index at or past the
// section count, another id, or an index position or vertex index the
// section does not hold.
ULV_API bool UlvGetMTriTriangleFace(const UlvModelStatus* status, uint64_t position, uint64_t sectionId,
                                    uint64_t sectionIndex, uint64_t triangle, double corners[3][3]);

// True when the data space has at least one open model.
ULV_API bool UlvIsSetTestData();
// Closes every open model; then, unless that failed or path is empty, opens
// path (read-only unless writable) in every open view of the data space.
// What the open returns is not reported.
ULV_API void UlvSetTestData(const CString& path, bool writable);
// The key owner of the open model when exactly one is open, else null.
ULV_API UlvOutOfCoreManagerKeyOwner* UlvGetTestOutOfCoreManagerKeyOwner();

}  // namespace ulv
