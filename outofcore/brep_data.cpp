/*
 * Sizes, writes, reads and checks the B-rep block and its records, and carries the position
 * protocol through their attributes. Storing takes two passes: GetSizeToStore first sets each
 * record's offset and size, then Store writes the records and refuses one that is not where its
 * offset says. Loading walks the records into a reused element list and keeps geometry as raw
 * bytes. Whether those bytes form a sound curve or analytic shape is decided by IsValidBrep alone,
 * which neither loading nor storing calls.
 */
#include "outofcore/brep_data.h"

#include <bit>
#include <limits>

#include "foundation/corruption.h"
#include "foundation/timer.h"
#include "outofcore/block_records.h"
#include "outofcore/host_callbacks.h"

namespace ulv {
namespace {

const char* const kRecord = "B-rep record";
const char* const kBlock = "B-rep block";

bool IsBrepKind(uint32_t kind) { return kind == eDataObjectNurbsCurve || kind == eDataObjectAnalytic; }

// The flag bits of a compressed NURBS curve.
constexpr uint8_t kWidthCodeBits = 0x03;
constexpr uint8_t kRational = 0x04;
constexpr uint8_t kKnotIncrements = 0x08;
// Read only together with kKnotIncrements; without that bit all c + p knots are stored whatever
// this one says.
constexpr uint8_t kUniformKnots = 0x10;
constexpr uint8_t kQuantisedPoints = 0x20;
constexpr uint8_t kReservedFlags = 0xC0;
// The quantised point header: k, then the origin and the scale.
constexpr uint64_t kQuantisedHeaderSize = 1 + 4 * 8;
constexpr uint8_t kMaxQuantisedWidth = 7;

// Reads the order and the count in the form of the width code.
bool ReadOrderAndCount(UlvByteReader& geometry, uint8_t widthCode, uint64_t* p, uint64_t* c) {
  switch (widthCode) {
    case 0: {
      uint8_t order = 0, count = 0;
      if (!geometry.Read(&order) || !geometry.Read(&count)) return false;
      *p = order;
      *c = count;
      return true;
    }
    case 1: {
      uint16_t order = 0, count = 0;
      if (!geometry.Read(&order) || !geometry.Read(&count)) return false;
      *p = order;
      *c = count;
      return true;
    }
    case 2: {
      uint32_t order = 0, count = 0;
      if (!geometry.Read(&order) || !geometry.Read(&count)) return false;
      *p = order;
      *c = count;
      return true;
    }
    default: {
      // Order and count share one byte, so the order is at most 7 and the count at most 31: 0x64
      // gives p = 3 and c = 4.
      uint8_t packed = 0;
      if (!geometry.Read(&packed)) return false;
      *p = packed >> 5;
      *c = packed & 0x1Fu;
      return true;
    }
  }
}

// The layout of a compressed NURBS curve: every length follows from the
// header alone, so the check costs the same whatever counts it claims. The
// counts are at most 2^32 - 1, so no sum below reaches 2^40.
bool IsValidNurbsCurve(const std::vector<uint8_t>& bytes) {
  UlvByteReader geometry(bytes);
  uint8_t flags = 0;
  if (!geometry.Read(&flags) || (flags & kReservedFlags) != 0) return false;
  uint64_t p = 0, c = 0;
  if (!ReadOrderAndCount(geometry, flags & kWidthCodeBits, &p, &c)) return false;
  // Besides refusing empty curves, this keeps the unsigned c - p and c - 1 below from wrapping
  // round to huge values.
  if (p == 0 || c == 0 || c < p) return false;
  uint8_t mask = 0;
  if (!geometry.Read(&mask) || mask > 7) return false;

  // For p = 4 and c = 6 the knots take 10 values (80 bytes) in full, 2 values (16 bytes) as
  // increments, and nothing when the increments are uniform.
  uint64_t knotValues = c + p;
  if ((flags & kKnotIncrements) != 0) knotValues = (flags & kUniformKnots) != 0 ? 0 : c - p;
  if (!geometry.Skip(8 * knotValues)) return false;

  // The first point stores all three coordinates, every other one those
  // the mask lets vary.
  const uint64_t coordinates = 3 + (c - 1) * static_cast<uint64_t>(std::popcount(mask));
  // With c = 6 and mask 3 there are 3 + 5 * 2 = 13 coordinates: 104 bytes plain, 8 * (13 + 6) =
  // 152 rational, or 33 + 26 = 59 quantised with k = 2. The rational bit is tested first, so the
  // quantised bit has no effect beside it.
  uint64_t pointBytes = 0;
  if ((flags & kRational) != 0) {
    pointBytes = 8 * (coordinates + c);  // and one weight per point
  } else if ((flags & kQuantisedPoints) != 0) {
    uint8_t k = 0;
    // k is looked at in place and stays part of the remaining bytes, because kQuantisedHeaderSize
    // counts it too.
    if (!geometry.ReadAt(geometry.GetPosition(), &k) || k < 1 || k > kMaxQuantisedWidth) return false;
    pointBytes = kQuantisedHeaderSize + k * coordinates;
  } else {
    pointBytes = 8 * coordinates;
  }
  // Equality refuses both a cut-off curve and trailing bytes.
  return geometry.GetRemaining() == pointBytes;
}

// The analytic kinds that carry the value after the direction.
bool HasAnalyticValue(uint8_t kind) { return kind == 2 || kind == 3; }

bool IsValidAnalytic(const std::vector<uint8_t>& bytes) {
  constexpr uint8_t kMarker = 64;
  constexpr uint64_t kSize = 50;
  constexpr uint64_t kSizeWithValue = 58;
  constexpr double kLeastDirectionLength2 = 1e-24;
  UlvByteReader geometry(bytes);
  uint8_t marker = 0, kind = 0;
  if (!geometry.Read(&marker) || !geometry.Read(&kind) || marker != kMarker || kind < 1 || kind > 5) return false;
  // Two leading bytes and six doubles make 50, and the extra value makes 58. Settling the exact
  // size here is what lets the point and direction be read below without testing each result.
  if (bytes.size() != (HasAnalyticValue(kind) ? kSizeWithValue : kSize)) return false;
  double direction[3];
  geometry.Skip(3 * 8);  // the point: any values
  for (double& d : direction) geometry.Read(&d);
  const double length2 = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
  if (!(length2 >= kLeastDirectionLength2)) return false;  // a NaN fails too
  double value = 0.0;
  return !HasAnalyticValue(kind) || (geometry.Read(&value) && value > 0.0);
}

}  // namespace

// ---- UlvBrep

bool UlvBrep::IsValidBrep() const {
  if (geometry.empty()) return false;
  switch (head.kind) {
    case eDataObjectNurbsCurve: return IsValidNurbsCurve(geometry);
    case eDataObjectAnalytic: return IsValidAnalytic(geometry);
    default: return false;
  }
}

// Negative results are codes that the block's layout hands on in place of a size. A record with 50
// geometry bytes and 14 attribute bytes gives 28 + 50 + 14 = 92. A non-zero reserved word is
// accepted on load, so it has to be cleared before such a record can be laid out again.
int64_t UlvBrep::GetSizeToStore() const {
  if (reserved != 0) return -90;
  if (geometry.empty()) return -100;
  return static_cast<int64_t>(s_iFixedImageSize + geometry.size() + attributes.GetSizeToStore());
}

bool UlvBrep::LoadBody(UlvByteReader& record) {
  uint32_t length = 0;
  if (!record.Read(&id) || !record.Read(&reserved) || !record.Read(&length)) {
    return UlvReportCorruption(kRecord, "record shorter than its fields");
  }
  if (length == 0) return UlvReportCorruption(kRecord, "record without geometry");
  if (!record.ReadBytes(&geometry, length)) return UlvReportCorruption(kRecord, "geometry beyond the record");
  if (!attributes.Load(record)) return false;
  // Leftover bytes have no field to live in and would be lost at the next store, so the record is
  // refused.
  if (record.GetRemaining() != 0) return UlvReportCorruption(kRecord, "record size beyond its fields");
  return true;
}

bool UlvBrep::Store(UlvByteWriter& image) const {
  // The length field has 32 bits; a longer geometry would be written with a truncated length.
  if (geometry.empty() || geometry.size() > std::numeric_limits<uint32_t>::max()) return false;
  // Room for the 16 bytes of id, reserved word and length is checked once, which covers the three
  // writes that follow.
  if (!head.Store(image) || !image.Has(s_iFixedImageSize - UlvDataObjectBase::s_iImageSize)) return false;
  image.Write(id);
  image.Write(reserved);
  image.Write(static_cast<uint32_t>(geometry.size()));
  return image.WriteBytes(geometry.data(), geometry.size()) && attributes.Store(image);
}

// ---- UlvMemoryBlockBrep

void UlvMemoryBlockBrep::InitializeToEmptyData() {
  InitializeHead(eBlockTypeBrep, s_iImageSize);
  m_iBlockWord = 0;
  m_records.Clear();
}

// Changes the record heads as well as adding up sizes, so it must run again after any change to
// geometry, attributes or the record list and before Store.
int32_t UlvMemoryBlockBrep::GetSizeToStore() {
  if (m_base.blockType != eBlockTypeBrep) return -10;
  if (!m_node.IsBoxOrdered()) return -40;
  if (m_node.splitAxis > 2) return -50;
  // Every record that is not free is laid out as a B-rep record; the writer
  // refuses one of another kind.
  UlvRecordLayoutCodes codes;
  // These replace the layout's codes for a wrong record count and an oversized image; codes from a
  // single record, -90 and -100, pass through unchanged.
  codes.countMismatch = -580;
  codes.tooLarge = -590;
  return UlvLayOutRecordsOf(
      m_base.headerSize, m_records.GetSize(), [](uint32_t) { return true; }, m_base.recordNum,
      [this](uint64_t i) -> UlvBrep& { return *m_records.GetAt(i); },
      [](const UlvBrep& record) { return record.GetSizeToStore(); }, codes);
}

bool UlvMemoryBlockBrep::Store(UlvByteWriter& image) const {
  if (m_base.objectVersion != s_iObjectVersion) return false;
  if (m_base.blockType != eBlockTypeBrep || m_base.headerSize < s_iImageSize || m_node.splitAxis > 2) return false;
  // The box order is left to StoreBody, since the block class calls that directly after writing
  // the head itself.
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockBrep::StoreBody(UlvByteWriter& image) const {
  // The seek honours a header size above 72; bytes between the block word and the first record are
  // not written and keep the image's zero fill.
  if (!m_node.IsBoxOrdered() || !image.Write(m_iBlockWord) || !image.Seek(m_base.headerSize)) return false;
  return UlvWriteRecordsOf(image, m_records.GetSize(), IsBrepKind, m_base.recordNum,
                           [this](uint64_t i) -> const UlvBrep& { return *m_records.GetAt(i); });
}

bool UlvMemoryBlockBrep::Load(UlvByteReader& image, bool ver19) {
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypeBrep, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

// Relies on the reader standing at the end of the head, which puts the block word at 68, or at 64
// in the version-19 form, without a test for the form here.
bool UlvMemoryBlockBrep::LoadBody(UlvByteReader& image) {
  if (!m_node.IsBoxOrdered()) return UlvReportCorruption(kBlock, "box minimum above its maximum");
  if (!image.Read(&m_iBlockWord)) return UlvReportCorruption(kBlock, "block word beyond the image");
  m_records.Clear();
  return UlvReadRecords(
      image, m_base.headerSize, m_base.recordNum, IsBrepKind,
      [this](const UlvDataObjectBase& head, UlvByteReader& record) {
        // The element joins the list before its body is decoded, so a failed body leaves a partly
        // filled last record in use.
        UlvBrep& element = *PushBackBrep();
        element.head = head;
        return element.LoadBody(record);
      },
      [this](const UlvDataObjectBase& head) {
        // A reused element keeps its vectors' room, never their contents.
        UlvBrep& element = *PushBackBrep();
        // PushBackBrep may return an element with old contents, so each field is set by hand; a
        // field added to UlvBrep needs its reset here and its read in LoadBody.
        element.head = head;
        element.id = 0;
        element.reserved = 0;
        element.geometry.clear();
        element.attributes.Clear();
      });
}

// ---- UlvBrepData

UlvBrepData::UlvBrepData(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvBrepData::~UlvBrepData() = default;

void UlvBrepData::OnTakeSharedRecord() { ++UlvCountInterval::s_ai[0]; }

// Appends the tree links first and then the attribute positions in record order. A false return
// can leave positions partly filled.
bool UlvBrepData::GetAllPosition(std::vector<uint64_t>& positions) {
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions)) return false;
  const UlvMemoryBlockBrep* block = GetBrep();
  if (block == nullptr || !HasModel()) return false;
  for (uint64_t i = 0; i < block->GetBrepSize(); ++i) {
    const UlvBrep& record = *block->GetBrepAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    if (!CollectAttributePositions(ePositionFuncBrepRecord, record.attributes, positions)) return false;
  }
  return true;
}

// Visits the same records with the same callback row as GetAllPosition; the two must stay in step,
// or a position could be collected and never rewritten.
bool UlvBrepData::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping)) return false;
  // The block is marked modified before any attribute changes, so a failure partway still leaves
  // it marked.
  UlvMemoryBlockBrep* block = ModifyBrep();
  if (block == nullptr || !HasModel()) return false;
  for (uint64_t i = 0; i < block->GetBrepSize(); ++i) {
    UlvBrep& record = *block->GetBrepAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    if (!ReplaceAttributePositions(ePositionFuncBrepRecord, record.attributes, mapping)) return false;
  }
  return true;
}

}  // namespace ulv
