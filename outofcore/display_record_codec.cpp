#include "outofcore/display_record_codec.h"

namespace ulv {
namespace {

// Bytes before the coordinate block: the record head, the display part and
// the u32 counts (n, t and the index width of a face; n of an edge).
constexpr uint64_t kFaceFixedSize = 40;
constexpr uint64_t kEdgeFixedSize = 32;

// Decodes the coordinate block at the reader's position and moves past it.
bool ReadCoordinates(const UlvDisplayCodecContext& ctx, UlvByteReader& record, uint64_t n, std::vector<float>* xyz,
                     bool* small, bool* firstTwoEqual) {
  uint64_t consumed = 0;
  if (!ctx.grid.DecodeCoordinateBlock(record.GetData() + record.GetPosition(), record.GetRemaining(), n, xyz, small,
                                      &consumed, firstTwoEqual)) {
    return UlvReportDisplayCorruption("coordinates beyond the record");
  }
  return record.Skip(consumed);
}

}  // namespace

bool UlvReportDisplayCorruption(const char* reason) { return UlvReportCorruption("display block", reason); }

int64_t UlvFaceRecordCodec::Measure(const UlvDisplayCodecContext& ctx, const Element& face, const bool* keptSmall,
                                    bool* small) {
  if (face.reserved != 0) return s_iDisplayReservedWord;
  const uint64_t n = face.vertexNum;
  if (n == 0) return -100;
  if (face.triangleNum == 0 && !ctx.bIndexCount) return -110;
  if (!UlvDisplayGrid::IsValidWidth(face.indexWidth)) return -120;
  if (face.coords.size() != 3 * n) return -130;
  *small = keptSmall != nullptr ? *keptSmall : ctx.grid.ChoosesSmallForm(ctx.pfBox, face.coords.data(), n);
  if (face.normals.size() != 3 * n) return -140;
  const UlvElementNormals::Plan normals = UlvElementNormals::Choose(face.normals.data(), n);
  // With the index-count flag the vector holds the triangles' indices and
  // any strip tail after them; the count must fit its u32.
  const uint64_t triangleIndices = 3 * static_cast<uint64_t>(face.triangleNum);
  const uint64_t m = face.indices.size();
  if (ctx.bIndexCount ? (m < triangleIndices || m > 0xFFFFFFFFu) : m != triangleIndices) return -150;
  if (int32_t code = UlvElementIndices::Check(face.indices, face.indexWidth, n); code != 0) return code;
  return static_cast<int64_t>(kFaceFixedSize + ctx.grid.CoordinateBlockSize(*small, n) + normals.iBytes +
                              (ctx.bIndexCount ? 4 : 0) + m * face.indexWidth + face.attributes.GetSizeToStore());
}

bool UlvFaceRecordCodec::Encode(const UlvDisplayCodecContext& ctx, const Element& face, bool small,
                                UlvByteWriter& record) {
  bool chosen = false;
  if (Measure(ctx, face, &small, &chosen) < 0) return false;
  const uint64_t n = face.vertexNum;
  if (!face.UlvDispDataObjectBase::Store(record) || !record.Write(face.vertexNum) ||
      !record.Write(face.triangleNum) || !record.Write(face.indexWidth)) {
    return false;
  }
  uint8_t* coords = record.Take(ctx.grid.CoordinateBlockSize(small, n));
  if (coords == nullptr) return false;
  ctx.grid.EncodeCoordinateBlock(small, ctx.pfBox, face.coords.data(), n, coords);
  const UlvElementNormals::Plan plan = UlvElementNormals::Choose(face.normals.data(), n);
  uint8_t* normals = record.Take(plan.iBytes);
  if (normals == nullptr) return false;
  UlvElementNormals::Encode(plan, face.normals.data(), n, normals);
  if (ctx.bIndexCount && !record.Write(static_cast<uint32_t>(face.indices.size()))) return false;
  uint8_t* indices = record.Take(face.indices.size() * face.indexWidth);
  if (indices == nullptr) return false;
  UlvElementIndices::Encode(face.indices, face.indexWidth, indices);
  return face.attributes.Store(record);
}

bool UlvFaceRecordCodec::Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, Element* face,
                                bool* small) {
  if (!face->UlvDispDataObjectBase::Load(record) || !record.Read(&face->vertexNum) ||
      !record.Read(&face->triangleNum) || !record.Read(&face->indexWidth)) {
    return UlvReportDisplayCorruption("face fields beyond the record");
  }
  if (!UlvDisplayGrid::IsValidWidth(face->indexWidth)) return UlvReportDisplayCorruption("index width not 1, 2 or 4");
  face->shapeFlags = 0;
  const uint64_t n = face->vertexNum;
  if (!ReadCoordinates(ctx, record, n, &face->coords, small, nullptr)) return false;
  uint64_t consumed = 0;
  if (!UlvElementNormals::Decode(record.GetData() + record.GetPosition(), record.GetRemaining(), n, &face->normals,
                                 &consumed)) {
    return UlvReportDisplayCorruption("face normals damaged or beyond the record");
  }
  record.Skip(consumed);
  const uint64_t triangleIndices = 3 * static_cast<uint64_t>(face->triangleNum);
  uint64_t m = triangleIndices;
  if (ctx.bIndexCount) {
    uint32_t count = 0;
    if (!record.Read(&count)) return UlvReportDisplayCorruption("index count beyond the record");
    if (count < triangleIndices) return UlvReportDisplayCorruption("index count below three per triangle");
    m = count;
  }
  if (!UlvElementIndices::Decode(record.GetData() + record.GetPosition(), record.GetRemaining(), m, face->indexWidth,
                                 n, &face->indices, &consumed)) {
    return UlvReportDisplayCorruption("face indices beyond the record or past the vertices");
  }
  record.Skip(consumed);
  face->shapeFlags = UlvGetShapeFlags(face->indices);
  return face->attributes.Load(record);
}

int64_t UlvEdgeRecordCodec::Measure(const UlvDisplayCodecContext& ctx, const Element& edge, const bool* keptSmall,
                                    bool* small) {
  if (edge.reserved != 0) return s_iDisplayReservedWord;
  const uint64_t n = edge.vertexNum;
  if (n == 0) return -300;
  if (edge.coords.size() != 3 * n) return -330;
  *small = keptSmall != nullptr ? *keptSmall : ctx.grid.ChoosesSmallForm(ctx.pfBox, edge.coords.data(), n);
  return static_cast<int64_t>(kEdgeFixedSize + ctx.grid.CoordinateBlockSize(*small, n) +
                              edge.attributes.GetSizeToStore());
}

bool UlvEdgeRecordCodec::Encode(const UlvDisplayCodecContext& ctx, const Element& edge, bool small,
                                UlvByteWriter& record) {
  bool chosen = false;
  if (Measure(ctx, edge, &small, &chosen) < 0) return false;
  if (!edge.UlvDispDataObjectBase::Store(record) || !record.Write(edge.vertexNum)) return false;
  uint8_t* coords = record.Take(ctx.grid.CoordinateBlockSize(small, edge.vertexNum));
  if (coords == nullptr) return false;
  ctx.grid.EncodeCoordinateBlock(small, ctx.pfBox, edge.coords.data(), edge.vertexNum, coords);
  return edge.attributes.Store(record);
}

bool UlvEdgeRecordCodec::Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, Element* edge,
                                bool* small) {
  if (!edge->UlvDispDataObjectBase::Load(record) || !record.Read(&edge->vertexNum)) {
    return UlvReportDisplayCorruption("edge fields beyond the record");
  }
  bool equalPoints = false;
  if (!ReadCoordinates(ctx, record, edge->vertexNum, &edge->coords, small, &equalPoints)) return false;
  edge->pointFlag = equalPoints ? UlvEdgeDispLine::s_iPointEdge : 0;
  return edge->attributes.Load(record);
}

}  // namespace ulv
