/*
 * Encodes and decodes PMI blocks, whose records hold fixed words, line strips (point counts and
 * point values) and texts with attributes. For storing, GetSizeToStore runs first, because it
 * resets the header size that StoreBody seeks to; Store then writes the head and the records.
 * Loading goes the other way, and each record checks its counts against the bytes left before it
 * allocates. The position methods of UlvPMI walk the attributes of the same texts, once to collect
 * positions and once to replace them.
 */
#include "outofcore/pmi.h"

#include <limits>

#include "foundation/corruption.h"
#include "outofcore/block_records.h"
#include "outofcore/host_callbacks.h"
#include "outofcore/stored_string.h"

namespace ulv {
namespace {

const char* const kRecord = "PMI record";
const char* const kBlock = "PMI block";

// Reads count fixed-width values after checking that the reader holds them.
template <class T>
bool ReadArray(UlvByteReader& image, uint32_t count, std::vector<T>* values) {
  // Checked before the resize, so a false count allocates nothing and leaves the vector as it was.
  // With 10 bytes left, three 4-byte values need 12 and are refused. After this test the single
  // reads need no check.
  if (!UlvFitsCount(count, image.GetRemaining(), sizeof(T))) return false;
  values->resize(count);
  for (T& v : *values) image.Read(&v);
  return true;
}

template <class T>
bool WriteArray(UlvByteWriter& image, const std::vector<T>& values) {
  // The count word goes out before the room test, so that GetRemaining covers the values alone. On
  // failure the count may already be in the image.
  if (values.size() > std::numeric_limits<uint32_t>::max() || !image.Write(static_cast<uint32_t>(values.size())) ||
      !UlvFitsCount(values.size(), image.GetRemaining(), sizeof(T))) {
    return false;
  }
  for (T v : values) image.Write(v);
  return true;
}

}  // namespace

// ---- UlvPMIText

uint64_t UlvPMIText::GetSizeToStore() const {
  // The 4 is the line count word; the fixed part is the anchor, font size and colour that follow
  // the lines.
  uint64_t size = 4 + s_iFixedImageSize + attributes.GetSizeToStore();
  for (const CString& line : lines) size += UlvGetStoredStringSize(line);
  return size;
}

bool UlvPMIText::Store(UlvByteWriter& image) const {
  if (lines.size() > std::numeric_limits<uint32_t>::max() || !image.Write(static_cast<uint32_t>(lines.size()))) {
    return false;
  }
  for (const CString& line : lines) {
    if (!UlvStoreString(image, line)) return false;
  }
  // One test covers the anchor, font size and colour, which is why their writes go unchecked.
  if (!image.Has(s_iFixedImageSize)) return false;
  for (float f : anchor) image.Write(f);
  image.Write(fontSize);
  for (uint8_t c : rgb) image.Write(c);
  return attributes.Store(image);
}

bool UlvPMIText::Load(UlvByteReader& image) {
  uint32_t lineNum = 0;
  if (!image.Read(&lineNum)) return UlvReportCorruption(kRecord, "text beyond the record");
  // The 4 is the length word, the least a stored line can take.
  if (!UlvFitsCount(lineNum, image.GetRemaining(), 4)) return UlvReportCorruption(kRecord, "line count beyond the record");
  lines.resize(lineNum);
  for (CString& line : lines) {
    // Converted within its length: a line without its terminating zero is
    // never read past.
    if (!UlvLoadString(image, line)) return UlvReportCorruption(kRecord, "line beyond the record");
  }
  if (!image.Has(s_iFixedImageSize)) return UlvReportCorruption(kRecord, "text beyond the record");
  for (float& f : anchor) image.Read(&f);
  image.Read(&fontSize);
  for (uint8_t& c : rgb) image.Read(&c);
  return attributes.Load(image);
}

// ---- UlvPMIData

bool UlvPMIData::ArePointCountsHeld() const {
  // A point is three values, and an incomplete one is dropped by the division: 10 values hold 3
  // points, so counts of 2 and 1 pass while 2 and 2 fail.
  const uint64_t held = points.size() / 3;
  uint64_t sum = 0;
  for (uint32_t count : pointCounts) {
    sum += count;  // never wraps: it stops once above held
    if (sum > held) return false;
  }
  return true;
}

uint64_t UlvPMIData::GetSizeToStore() const {
  // Every count and every point value takes 4 bytes: two strips over three points add 8 + 36 = 44
  // to the least size.
  uint64_t size = s_iLeastImageSize + 4 * static_cast<uint64_t>(pointCounts.size()) +
                  4 * static_cast<uint64_t>(points.size());
  for (const UlvPMIText& text : texts) size += text.GetSizeToStore();
  return size;
}

// Starts after the record head, which the caller has already read and assigns to the element
// itself.
bool UlvPMIData::LoadBody(UlvByteReader& record) {
  if (!record.Has(sizeof(firstWords) + sizeof(secondWords))) {
    return UlvReportCorruption(kRecord, "record shorter than its fields");
  }
  for (uint32_t& w : firstWords) record.Read(&w);
  for (uint32_t& w : secondWords) record.Read(&w);
  uint32_t count = 0;
  if (!record.Read(&count) || !ReadArray(record, count, &pointCounts)) {
    return UlvReportCorruption(kRecord, "point counts beyond the record");
  }
  if (!record.Read(&count) || !ReadArray(record, count, &points)) {
    return UlvReportCorruption(kRecord, "point values beyond the record");
  }
  // Every line strip must lie within the point values.
  if (!ArePointCountsHeld()) return UlvReportCorruption(kRecord, "point counts above the points held");
  // Uses the least size of a whole text, so a damaged count is refused before the resize builds
  // that many texts.
  if (!record.Read(&count) || !UlvFitsCount(count, record.GetRemaining(), UlvPMIText::s_iLeastImageSize)) {
    return UlvReportCorruption(kRecord, "text count beyond the record");
  }
  texts.resize(count);
  for (UlvPMIText& text : texts) {
    if (!text.Load(record)) return false;
  }
  // The contents must use up the record exactly; even one byte left over rejects it.
  if (record.GetRemaining() != 0) return UlvReportCorruption(kRecord, "record size differs from its contents");
  return true;
}

bool UlvPMIData::Store(UlvByteWriter& image) const {
  // Unlike LoadBody, this handles the record head too.
  if (!head.Store(image) || !image.Has(sizeof(firstWords) + sizeof(secondWords))) return false;
  for (uint32_t w : firstWords) image.Write(w);
  for (uint32_t w : secondWords) image.Write(w);
  if (!WriteArray(image, pointCounts) || !WriteArray(image, points)) return false;
  if (texts.size() > std::numeric_limits<uint32_t>::max() || !image.Write(static_cast<uint32_t>(texts.size()))) {
    return false;
  }
  for (const UlvPMIText& text : texts) {
    if (!text.Store(image)) return false;
  }
  return true;
}

// ---- UlvMemoryBlockPMI

void UlvMemoryBlockPMI::InitializeToEmptyData() {
  InitializeHead(eBlockTypePMI, s_iImageSize);
  m_records.Clear();
}

void UlvMemoryBlockPMI::RemovePMIDataAt(uint64_t i) {
  const uint64_t count = m_records.GetSize();
  if (i >= count) return;
  // Moves the later records down one place, keeping their order: removing index 1 of 4 copies 2 to
  // 1 and 3 to 2, then drops the last. References held to later records then show their
  // neighbours.
  for (uint64_t j = i; j + 1 < count; ++j) *m_records.GetAt(j) = *m_records.GetAt(j + 1);
  m_records.PopBackTo(count - 1);
}

int32_t UlvMemoryBlockPMI::GetSizeToStore() {
  if (m_base.blockType != eBlockTypePMI) return s_iWrongType;
  if (!m_node.IsBoxOrdered()) return s_iBoxInverted;
  if (m_node.splitAxis > 2) return s_iBadSplitAxis;
  // A loaded block may carry a longer header; it is stored with the 68-byte one, and the layout
  // below starts the records there.
  m_base.headerSize = s_iImageSize;
  return UlvLayOutRecords(
      s_iImageSize, m_records.GetSize(), eDataObjectPMI, m_base.recordNum,
      [this](uint64_t i) -> UlvPMIData& { return *m_records.GetAt(i); },
      [](const UlvPMIData& record) {
        // A record whose strips would run past its points is never stored:
        // no reader would take it back.
        return record.ArePointCountsHeld() ? static_cast<int64_t>(record.GetSizeToStore()) : s_iPointsNotHeld;
      },
      s_iOtherKind);
}

bool UlvMemoryBlockPMI::Store(UlvByteWriter& image) const {
  // Repeats the head checks of GetSizeToStore, because Store can also be called without it.
  if (m_base.objectVersion != s_iObjectVersion || m_base.blockType != eBlockTypePMI ||
      m_base.headerSize < s_iImageSize || !m_node.IsBoxOrdered() || m_node.splitAxis > 2) {
    return false;
  }
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockPMI::Load(UlvByteReader& image, bool ver19) {
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypePMI, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

bool UlvMemoryBlockPMI::StoreBody(UlvByteWriter& image) const {
  // The records start where the header size says, not where the head writer stopped.
  if (!image.Seek(m_base.headerSize)) return false;
  // Bytes left after the last record mean the image was sized for other contents, so the store
  // fails.
  return UlvWriteRecords(image, m_records.GetSize(), eDataObjectPMI, m_base.recordNum,
                         [this](uint64_t i) -> const UlvPMIData& { return *m_records.GetAt(i); }) &&
         image.GetRemaining() == 0;
}

bool UlvMemoryBlockPMI::LoadBody(UlvByteReader& image) {
  // Unlike the common reader, the PMI block keeps its least size in a
  // version-19 container too.
  if (image.GetSize() < s_iImageSize) return UlvReportCorruption(kBlock, "image shorter than 68 bytes");
  if (!m_node.IsBoxOrdered()) return UlvReportCorruption(kBlock, "box minimum above its maximum");
  // Load has emptied the list already, but a direct call of LoadBody must not append to earlier
  // records.
  m_records.Clear();
  return UlvReadRecords(
      image, m_base.headerSize, m_base.recordNum, [](uint32_t kind) { return kind == eDataObjectPMI; },
      [this](const UlvDataObjectBase& head, UlvByteReader& record) {
        // The element joins the list before it is decoded, so that the record is read straight
        // into its final place.
        UlvPMIData& element = PushBackPMIData();
        element.head = head;
        if (element.LoadBody(record)) return true;
        // A record that failed to decode leaves the list: its counts may
        // promise points it does not hold, and the drawer trusts them.
        m_records.PopBackTo(m_records.GetSize() - 1);
        return false;
      },
      [this](const UlvDataObjectBase& head) {
        // A free record holds nothing: no reused element shows an earlier
        // block's strips or texts in its place.
        UlvPMIData& element = PushBackPMIData();
        element.head = head;
        element.pointCounts.clear();
        element.points.clear();
        element.texts.clear();
      });
}

// ---- UlvPMI

bool UlvPMI::GetAllPosition(std::vector<uint64_t>& positions) {
  // The base must leave exactly one position in the list before those of the texts are collected.
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions) || positions.size() != 1) return false;
  const UlvMemoryBlockPMI* block = GetPMI();
  // The host's collect functions belong to an open model. Without one the call fails, since a list
  // lacking the texts' positions would look complete.
  if (block == nullptr || !HasModel()) return false;
  for (uint64_t i = 0; i < block->GetPMIDataSize(); ++i) {
    const UlvPMIData& record = block->GetPMIDataAt(i);
    // Free records keep their slot in the list but hold no texts to visit.
    if (record.head.kind != eDataObjectPMI) continue;
    for (const UlvPMIText& text : record.texts) {
      if (!CollectAttributePositions(ePositionFuncPmiText, text.attributes, positions)) return false;
    }
  }
  return true;
}

bool UlvPMI::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping)) return false;
  // Taken for modification, unlike in GetAllPosition, because the attributes are rewritten in
  // place.
  UlvMemoryBlockPMI* block = ModifyPMI();
  if (block == nullptr || !HasModel()) return false;
  for (uint64_t i = 0; i < block->GetPMIDataSize(); ++i) {
    UlvPMIData& record = block->GetPMIDataAt(i);
    if (record.head.kind != eDataObjectPMI) continue;
    for (UlvPMIText& text : record.texts) {
      // Must visit the same texts under the same function row as GetAllPosition, or a collected
      // position would keep its old value. A failure stops here with the earlier texts already
      // changed.
      if (!ReplaceAttributePositions(ePositionFuncPmiText, text.attributes, mapping)) return false;
    }
  }
  return true;
}

UlvPMI::UlvPMI(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvPMI::~UlvPMI() = default;

}  // namespace ulv
