// The sample model: a unit cube as display data, built through the
// library's own API. Tests use it as a known block; the sample host writes
// it into a container and dumps it. Only exported names are used here, so
// the host (which links the shared library) compiles this file itself.
#pragma once

#include <cstdint>
#include <string>

#include "outofcore/memory_block_face_edge.h"
#include "platform/cstring.h"

namespace ulv::test {

// Ids of the cube's faces (1 to 6) and edges (101 to 112).
inline constexpr uint32_t kSampleFirstFaceId = 1;
inline constexpr uint32_t kSampleFirstEdgeId = 101;
inline constexpr uint32_t kSampleFaceNum = 6;
inline constexpr uint32_t kSampleEdgeNum = 12;
// The root instance block: one level of detail, and the cube placed
// kSampleInstanceNum times, instance k translated by (2k, 0, 0).
inline constexpr uint32_t kSampleInstanceNum = 3;
inline constexpr float kSampleLevelValue = 0.5f;
inline constexpr double kSampleInstanceSpacing = 2.0;

// Fills record (any previous contents replaced) with the unit cube [0, 1]^3:
// the box, the default grid (width 4, origin 0, step 0.01), six faces of
// four vertices and two triangles each, with the outward axis normal at
// every vertex and 1-byte indices, then the twelve edges of two points each;
// every element with its own id and colour.
void FillUnitCube(UlvMemoryBlockFaceEdge* record);

// Where WriteSampleModel put the blocks.
struct SampleModelPositions {
  uint64_t model = 0;  // always 264, the container's first record
  uint64_t note = 0;
  uint64_t instance = 0;
  uint64_t faceEdge = 0;
};

// Writes the sample model as a new container at path (which must not exist
// yet): the model block at 264, linking the root instance block (link 1) and
// the model note with its defaults (link 2); the instance block with its
// kSampleInstanceNum instances, each with one resolution block naming the
// face/edge block; the face/edge block with the unit cube. The container's
// version information must be set. On failure returns false with *error
// naming the step (the file may then hold part of the model).
bool WriteSampleModel(const CString& path, SampleModelPositions* positions, std::string* error);

// Opens the container at path read-only and appends to *out its record dump
// (written through textFile, a scratch file name the caller chooses) and a
// description of every block reached from the model block: the note, the
// instance blocks with their records and the display blocks they name with
// their faces and edges. False with *error on the first failure.
bool DumpModel(const CString& path, const CString& textFile, std::string* out, std::string* error);
// The same for a model held in memory: image (size bytes, the caller's, kept
// until the call returns) is opened read-only as the host's memory image,
// named name (not opened).
bool DumpModelImage(const CString& name, void* image, uint64_t size, const CString& textFile, std::string* out,
                    std::string* error);

}  // namespace ulv::test
