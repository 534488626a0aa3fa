// The display-record decoder alone: a face/edge block image decoded in both
// head forms. A decoded block holds only elements whose arrays match their
// counts, with every index below its vertex count; stored again (in the
// current form, as the library stores), it decodes to as many elements.
#include <cstdint>
#include <vector>

#include "outofcore/block_type.h"
#include "outofcore/display_record_codec.h"
#include "tests/fuzz/fuzz_common.h"

using namespace ulv;

namespace {

using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;

void CheckElements(const UlvMemoryBlockFaceEdge& record) {
  for (uint64_t i = 0; i < record.GetFaceSize(); ++i) {
    const UlvFaceDispPolygon& f = *record.GetFaceAt(i);
    if (f.kind == eDataObjectFree) continue;
    ULV_FUZZ_CHECK(f.coords.size() == 3ull * f.vertexNum);
    ULV_FUZZ_CHECK(f.normals.size() == 3ull * f.vertexNum);
    ULV_FUZZ_CHECK(f.indices.size() >= 3ull * f.triangleNum);
    for (uint32_t v : f.indices) ULV_FUZZ_CHECK(v < f.vertexNum);
  }
  for (uint64_t i = 0; i < record.GetEdgeSize(); ++i) {
    const UlvEdgeDispLine& e = *record.GetEdgeAt(i);
    if (e.kind == eDataObjectFree) continue;
    ULV_FUZZ_CHECK(e.coords.size() == 3ull * e.vertexNum);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  for (const bool ver19 : {false, true}) {
    UlvMemoryBlockFaceEdge record;
    std::vector<uint8_t> faceSmall, edgeSmall;
    uint32_t transparency = 0;
    const bool decoded = Codec::Decode(data, size, ver19, 1, record, &faceSmall, &edgeSmall, &transparency);
    CheckElements(record);
    // The library stores no block of a previous-format file.
    if (!decoded || ver19) continue;
    const int64_t stored = Codec::GetSizeToStore(record, 1, faceSmall, edgeSmall);
    if (stored < 0) continue;
    std::vector<uint8_t> image(static_cast<size_t>(stored), 0);
    if (!Codec::Encode(record, 1, faceSmall, edgeSmall, image)) continue;
    UlvMemoryBlockFaceEdge again;
    ULV_FUZZ_CHECK(Codec::Decode(image.data(), image.size(), false, 1, again, nullptr, nullptr, &transparency));
    CheckElements(again);
    ULV_FUZZ_CHECK(again.GetFaceSize() == record.GetFaceSize());
    ULV_FUZZ_CHECK(again.GetEdgeSize() == record.GetEdgeSize());
  }
  fuzz::EndInput();
  return 0;
}
