#include "outofcore/display_record_codec.h"

namespace ulv {
namespace {

// Bytes before the coordinate block: the record head, the display part and
// the fixed fields (n, t and the index width of a face; the set flag, n, t
// and the index width of a triangle section; n of an edge).
constexpr uint64_t kFaceFixedSize = 40;
constexpr uint64_t kSectionFixedSize = 41;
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

// The triangle set a face or section record stores after its fixed fields:
// n vertices, t triangles, normalNum normals (n per vertex, or t per
// triangle for a section's stored set), the index width and the arrays.
struct TriangleSet {
  uint64_t n;
  uint64_t t;
  uint64_t normalNum;
  uint32_t width;
  const std::vector<float>& coords;
  const std::vector<float>& normals;
  const std::vector<uint32_t>& indices;
};

// The bytes of the set's coordinate block through its indices, or the
// first failing GetSizeToStore code of a face (-100 ... -180). Chooses the
// small form unless keptSmall gives it.
int64_t MeasureTriangleSet(const UlvDisplayCodecContext& ctx, const TriangleSet& set, const bool* keptSmall,
                           bool* small) {
  if (set.n == 0) return -100;
  if (set.t == 0 && !ctx.bIndexCount) return -110;
  if (!UlvDisplayGrid::IsValidWidth(set.width)) return -120;
  if (set.n > 0xFFFFFFFFu || set.coords.size() != 3 * set.n) return -130;
  *small = keptSmall != nullptr ? *keptSmall : ctx.grid.ChoosesSmallForm(ctx.pfBox, set.coords.data(), set.n);
  if (set.normals.size() != 3 * set.normalNum) return -140;
  const UlvElementNormals::Plan normals = UlvElementNormals::Choose(set.normals.data(), set.normalNum);
  // With the index-count flag the vector holds the triangles' indices and
  // any strip tail after them; the count must fit its u32.
  const uint64_t triangleIndices = 3 * set.t;
  const uint64_t m = set.indices.size();
  if (ctx.bIndexCount ? (m < triangleIndices || m > 0xFFFFFFFFu) : m != triangleIndices) return -150;
  if (int32_t code = UlvElementIndices::Check(set.indices, set.width, set.n); code != 0) return code;
  return static_cast<int64_t>(ctx.grid.CoordinateBlockSize(*small, set.n) + normals.iBytes +
                              (ctx.bIndexCount ? 4 : 0) + m * set.width);
}

// Writes what MeasureTriangleSet measured. REQUIRES: it measured the set
// without a failing code.
bool EncodeTriangleSet(const UlvDisplayCodecContext& ctx, const TriangleSet& set, bool small, UlvByteWriter& record) {
  uint8_t* coords = record.Take(ctx.grid.CoordinateBlockSize(small, set.n));
  if (coords == nullptr) return false;
  ctx.grid.EncodeCoordinateBlock(small, ctx.pfBox, set.coords.data(), set.n, coords);
  const UlvElementNormals::Plan plan = UlvElementNormals::Choose(set.normals.data(), set.normalNum);
  uint8_t* normals = record.Take(plan.iBytes);
  if (normals == nullptr) return false;
  UlvElementNormals::Encode(plan, set.normals.data(), set.normalNum, normals);
  if (ctx.bIndexCount && !record.Write(static_cast<uint32_t>(set.indices.size()))) return false;
  uint8_t* indices = record.Take(set.indices.size() * set.width);
  if (indices == nullptr) return false;
  UlvElementIndices::Encode(set.indices, set.width, indices);
  return true;
}

// Reads a triangle set of n vertices, t triangles and normalNum normals
// into the three vectors: every count is checked against the record's bytes
// before its vector grows, and every index lies below n.
bool DecodeTriangleSet(const UlvDisplayCodecContext& ctx, UlvByteReader& record, uint64_t n, uint64_t t,
                       uint64_t normalNum, uint32_t width, std::vector<float>* coords, std::vector<float>* normals,
                       std::vector<uint32_t>* indices, bool* small) {
  if (!UlvDisplayGrid::IsValidWidth(width)) return UlvReportDisplayCorruption("index width not 1, 2 or 4");
  if (!ReadCoordinates(ctx, record, n, coords, small, nullptr)) return false;
  // The 3t indices follow the normals: checked first, as run-length normals
  // take three bytes for 255 and a section's t normals would otherwise grow
  // far beyond the record.
  if (!UlvFitsCount(t, record.GetRemaining(), 3 * uint64_t{width})) {
    return UlvReportDisplayCorruption("triangles beyond the record");
  }
  uint64_t consumed = 0;
  if (!UlvElementNormals::Decode(record.GetData() + record.GetPosition(), record.GetRemaining(), normalNum, normals,
                                 &consumed)) {
    return UlvReportDisplayCorruption("normals damaged or beyond the record");
  }
  record.Skip(consumed);
  const uint64_t triangleIndices = 3 * t;
  uint64_t m = triangleIndices;
  if (ctx.bIndexCount) {
    uint32_t count = 0;
    if (!record.Read(&count)) return UlvReportDisplayCorruption("index count beyond the record");
    if (count < triangleIndices) return UlvReportDisplayCorruption("index count below three per triangle");
    m = count;
  }
  if (!UlvElementIndices::Decode(record.GetData() + record.GetPosition(), record.GetRemaining(), m, width, n, indices,
                                 &consumed)) {
    return UlvReportDisplayCorruption("indices beyond the record or past the vertices");
  }
  record.Skip(consumed);
  return true;
}

TriangleSet DrawingSet(const UlvFaceDispPolygon& face) {
  return {face.vertexNum, face.triangleNum, face.vertexNum, face.indexWidth, face.coords, face.normals, face.indices};
}

// The set a section stores: its stored set when it has one, else its
// drawing set.
TriangleSet SetToStore(const UlvMTriSection& section) {
  if (!section.HasStoredSet()) return DrawingSet(section);
  const uint64_t t = section.storedIndices.size() / 3;
  return {section.storedCoords.size() / 3, t, t, section.indexWidth, section.storedCoords, section.storedNormals,
          section.storedIndices};
}

}  // namespace

bool UlvReportDisplayCorruption(const char* reason) { return UlvReportCorruption("display block", reason); }

int64_t UlvFaceRecordCodec::Measure(const UlvDisplayCodecContext& ctx, const Element& face, const bool* keptSmall,
                                    bool* small) {
  if (face.reserved != 0) return s_iDisplayReservedWord;
  const int64_t set = MeasureTriangleSet(ctx, DrawingSet(face), keptSmall, small);
  if (set < 0) return set;
  return static_cast<int64_t>(kFaceFixedSize + static_cast<uint64_t>(set) + face.attributes.GetSizeToStore());
}

bool UlvFaceRecordCodec::Encode(const UlvDisplayCodecContext& ctx, const Element& face, bool small,
                                UlvByteWriter& record) {
  bool chosen = false;
  if (Measure(ctx, face, &small, &chosen) < 0) return false;
  return face.UlvDispDataObjectBase::Store(record) && record.Write(face.vertexNum) &&
         record.Write(face.triangleNum) && record.Write(face.indexWidth) &&
         EncodeTriangleSet(ctx, DrawingSet(face), small, record) && face.attributes.Store(record);
}

bool UlvFaceRecordCodec::Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, Element* face,
                                bool* small) {
  if (!face->UlvDispDataObjectBase::Load(record) || !record.Read(&face->vertexNum) ||
      !record.Read(&face->triangleNum) || !record.Read(&face->indexWidth)) {
    return UlvReportDisplayCorruption("face fields beyond the record");
  }
  face->shapeFlags = 0;
  if (!DecodeTriangleSet(ctx, record, face->vertexNum, face->triangleNum, face->vertexNum, face->indexWidth,
                         &face->coords, &face->normals, &face->indices, small)) {
    return false;
  }
  face->shapeFlags = UlvGetShapeFlags(face->indices);
  return face->attributes.Load(record);
}

int64_t UlvMTriSectionRecordCodec::Measure(const UlvDisplayCodecContext& ctx, const Element& section,
                                           const bool* keptSmall, bool* small) {
  if (section.id != 0) return s_iSectionIdCode;
  if (section.reserved != 0) return s_iReservedWordCode;
  const int64_t set = MeasureTriangleSet(ctx, SetToStore(section), keptSmall, small);
  if (set < 0) return set;
  return static_cast<int64_t>(kSectionFixedSize + static_cast<uint64_t>(set) + section.attributes.GetSizeToStore());
}

void UlvMTriSectionRecordCodec::AfterSizing(Element& section) {
  if (!section.HasStoredSet()) return;
  section.vertexNum = static_cast<uint32_t>(section.coords.size() / 3);
  section.triangleNum = static_cast<uint32_t>(section.indices.size() / 3);
}

bool UlvMTriSectionRecordCodec::Encode(const UlvDisplayCodecContext& ctx, const Element& section, bool small,
                                       UlvByteWriter& record) {
  bool chosen = false;
  if (Measure(ctx, section, &small, &chosen) < 0) return false;
  const TriangleSet set = SetToStore(section);
  return section.UlvDispDataObjectBase::Store(record) &&
         record.Write(static_cast<uint8_t>(section.HasStoredSet() ? 1 : 0)) &&
         record.Write(static_cast<uint32_t>(set.n)) && record.Write(static_cast<uint32_t>(set.t)) &&
         record.Write(section.indexWidth) && EncodeTriangleSet(ctx, set, small, record) &&
         section.attributes.Store(record);
}

bool UlvMTriSectionRecordCodec::Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, Element* section,
                                       bool* small) {
  uint8_t setFlag = 0;
  uint32_t n = 0, t = 0;
  if (!section->UlvDispDataObjectBase::Load(record) || !record.Read(&setFlag) || !record.Read(&n) ||
      !record.Read(&t) || !record.Read(&section->indexWidth)) {
    return UlvReportDisplayCorruption("section fields beyond the record");
  }
  section->shapeFlags = 0;
  if (setFlag == 1) {
    // One normal per stored triangle, every stored index below the stored
    // vertices: both are checked before the drawing set is derived.
    if (!DecodeTriangleSet(ctx, record, n, t, t, section->indexWidth, &section->storedCoords,
                           &section->storedNormals, &section->storedIndices, small)) {
      return false;
    }
    if (section->storedIndices.size() / 3 > t) {
      return UlvReportDisplayCorruption("stored set with fewer normals than triangles");
    }
    section->DeriveDrawingSet();
  } else {
    // A reused element never carries an earlier block's stored set.
    section->storedCoords.clear();
    section->storedNormals.clear();
    section->storedIndices.clear();
    section->vertexNum = n;
    section->triangleNum = t;
    if (!DecodeTriangleSet(ctx, record, n, t, n, section->indexWidth, &section->coords, &section->normals,
                           &section->indices, small)) {
      return false;
    }
  }
  section->shapeFlags = UlvGetShapeFlags(section->indices);
  return section->attributes.Load(record);
}

int64_t UlvLineRecordCodecBase::Measure(const UlvDisplayCodecContext& ctx, const UlvEdgeDispLine& edge,
                                        const bool* keptSmall, bool* small) {
  if (edge.reserved != 0) return s_iDisplayReservedWord;
  const uint64_t n = edge.vertexNum;
  if (n == 0) return -300;
  if (edge.coords.size() != 3 * n) return -330;
  *small = keptSmall != nullptr ? *keptSmall : ctx.grid.ChoosesSmallForm(ctx.pfBox, edge.coords.data(), n);
  return static_cast<int64_t>(kEdgeFixedSize + ctx.grid.CoordinateBlockSize(*small, n) +
                              edge.attributes.GetSizeToStore());
}

bool UlvLineRecordCodecBase::Encode(const UlvDisplayCodecContext& ctx, const UlvEdgeDispLine& edge, bool small,
                                    UlvByteWriter& record) {
  bool chosen = false;
  if (Measure(ctx, edge, &small, &chosen) < 0) return false;
  if (!edge.UlvDispDataObjectBase::Store(record) || !record.Write(edge.vertexNum)) return false;
  uint8_t* coords = record.Take(ctx.grid.CoordinateBlockSize(small, edge.vertexNum));
  if (coords == nullptr) return false;
  ctx.grid.EncodeCoordinateBlock(small, ctx.pfBox, edge.coords.data(), edge.vertexNum, coords);
  return edge.attributes.Store(record);
}

bool UlvLineRecordCodecBase::Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, UlvEdgeDispLine* edge,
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
