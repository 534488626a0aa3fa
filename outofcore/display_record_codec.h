// The record codec of the display blocks: sizes, writes and reads the image
// of a display memory record (the 100-byte display head, then the records of
// its two element lists). The face/edge block (type 1) and the
// polygon-element block (type 8) both go through it; they differ only in
// their element codecs.
//
// An element codec is a class with:
//   using Element = ...;                        the list's element type
//   static constexpr uint32_t s_iKind;          its record kind
//   static int64_t Measure(const UlvDisplayCodecContext&, const Element&,
//                          const bool* keptSmall, bool* small);
//       the record's size, head included, or the element's negative
//       GetSizeToStore code; chooses the small form unless keptSmall gives
//       it; checks everything Encode needs
//   static bool Encode(const UlvDisplayCodecContext&, const Element&,
//                      bool small, UlvByteWriter& record);
//       writes the record after its head (the writer is positioned there and
//       ends at the record's end)
//   static bool Decode(const UlvDisplayCodecContext&, UlvByteReader& record,
//                      Element*, bool* small);
//       reads the record after its head; the reader ends at the record's end
// and may have:
//   static void AfterSizing(Element&);
//       called by GetSizeToStore after measuring each element, failed or not
//
// Damaged images fail with a report (UlvReportCorruption) naming the
// structure; nothing past an image or a record is read, and no vector grows
// beyond what the image's bytes can fill.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/corruption.h"
#include "outofcore/display_grid.h"
#include "outofcore/memory_block_face_edge.h"
#include "outofcore/memory_block_poly_elem.h"

namespace ulv {

// What element codecs need of their block.
struct UlvDisplayCodecContext {
  UlvDisplayGrid grid;
  bool bIndexCount;    // the head's index-count flag
  const float* pfBox;  // the block's box: min x, y, z, max x, y, z

  explicit UlvDisplayCodecContext(const UlvMemoryBlockFaceEdgeInterface& head)
      : grid(head.m_iCoordinateWidth, head.m_afGridOrigin, head.m_fGridStep),
        bIndexCount(head.HasIndexCount()),
        pfBox(head.GetNodeInfo()->box.v) {}
};

// Faces (kind 10001).
struct UlvFaceRecordCodec {
  using Element = UlvFaceDispPolygon;
  static constexpr uint32_t s_iKind = 10001;

  static int64_t Measure(const UlvDisplayCodecContext& ctx, const Element& face, const bool* keptSmall, bool* small);
  static bool Encode(const UlvDisplayCodecContext& ctx, const Element& face, bool small, UlvByteWriter& record);
  static bool Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, Element* face, bool* small);
};

// The record of an edge line: edges of the face/edge block (kind 10002) and
// polylines of the polygon-element block (kind 10009) alike.
struct UlvLineRecordCodecBase {
  static int64_t Measure(const UlvDisplayCodecContext& ctx, const UlvEdgeDispLine& line, const bool* keptSmall,
                         bool* small);
  static bool Encode(const UlvDisplayCodecContext& ctx, const UlvEdgeDispLine& line, bool small,
                     UlvByteWriter& record);
  static bool Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, UlvEdgeDispLine* line, bool* small);
};

template <class LineElement, uint32_t Kind>
struct UlvLineRecordCodec : UlvLineRecordCodecBase {
  using Element = LineElement;
  static constexpr uint32_t s_iKind = Kind;
};

using UlvEdgeRecordCodec = UlvLineRecordCodec<UlvEdgeDispLine, 10002>;
using UlvPolylineRecordCodec = UlvLineRecordCodec<UlvPolyline, 10009>;

// Triangle sections (kind 10008; record layout in memory_block_poly_elem.h).
// A section with a stored set is measured and written from its stored set
// where it lies: the two sets never change places, so no failure can leave
// them exchanged. GetSizeToStore codes, in check order: -90 section id, -95
// reserved word, then those of a face over the set written (-100 ... -180;
// -140 counts one normal per triangle for a stored set).
struct UlvMTriSectionRecordCodec {
  using Element = UlvMTriSection;
  static constexpr uint32_t s_iKind = 10008;
  static constexpr int64_t s_iSectionIdCode = -90;
  static constexpr int64_t s_iReservedWordCode = -95;

  static int64_t Measure(const UlvDisplayCodecContext& ctx, const Element& section, const bool* keptSmall,
                         bool* small);
  // After GetSizeToStore has measured a section with a stored set, n and t
  // are taken from the drawing set's arrays (coordinates / 3, indices / 3).
  static void AfterSizing(Element& section);
  static bool Encode(const UlvDisplayCodecContext& ctx, const Element& section, bool small, UlvByteWriter& record);
  // With the set flag, the arrays read become the stored set and the
  // drawing set is derived from them; without it they are the drawing set
  // and the stored set is emptied. The shape flags come from the drawing
  // set's first triangle.
  static bool Decode(const UlvDisplayCodecContext& ctx, UlvByteReader& record, Element* section, bool* small);
};

// Reports a damaged display image and returns false.
bool UlvReportDisplayCorruption(const char* reason);

// Block-level GetSizeToStore codes shared by both display blocks.
inline constexpr int64_t s_iDisplayWrongType = -10;
inline constexpr int64_t s_iDisplayBoxInverted = -40;
inline constexpr int64_t s_iDisplayBadSplitAxis = -50;
inline constexpr int64_t s_iDisplayBadWidth = -55;
inline constexpr int64_t s_iDisplayReservedWord = -90;
inline constexpr int64_t s_iDisplayRecordCount = -580;
inline constexpr int64_t s_iDisplayImageTooLarge = -590;

template <class FirstCodec, class SecondCodec>
class UlvDisplayBlockCodec {
 public:
  using Record = UlvMemoryBlockDisplay<typename FirstCodec::Element, typename SecondCodec::Element>;
  static constexpr uint32_t s_iFreeKind = 10000;
  static constexpr uint32_t s_iFreeSize = UlvDataObjectBase::s_iImageSize;

  // The image size, or the first failing code. Assigns every element its
  // offset (from the header size on) and size (free records 12), chooses the
  // small form of every element and records it in the two flag vectors
  // (resized to the list counts; the entries are overwritten).
  static int64_t GetSizeToStore(Record& record, uint32_t blockType, std::vector<uint8_t>& firstSmall,
                                std::vector<uint8_t>& secondSmall);

  // Writes the image of record into image (zero-filled by the caller, of the
  // size to store) with every element at its recorded offset and size and in
  // the form its small flag gives; each element must end exactly at its
  // recorded offset plus size, and the records must follow one another from
  // the header size on. A free record writes its head alone, with its
  // recorded size. False on any failed check; image is then garbage.
  static bool Encode(const Record& record, uint32_t blockType, const std::vector<uint8_t>& firstSmall,
                     const std::vector<uint8_t>& secondSmall, std::vector<uint8_t>& image);
  // The same after the block head: image is the writer over the whole image,
  // positioned after the 68-byte head.
  static bool EncodeBody(UlvByteWriter& image, const Record& record, const std::vector<uint8_t>& firstSmall,
                         const std::vector<uint8_t>& secondSmall);

  // Reads the image into record (its lists emptied first; elements are
  // reused). A version-19 image has the short head. With flag vectors given,
  // one entry per element of each list (free records 0) is appended.
  // transparencyStatus becomes 1 or 2 once the head is read. A record count
  // of 0 ends the read after the head. A failed read leaves the elements
  // decoded before the damage, each whole; the damaged one is not listed.
  static bool Decode(const uint8_t* image, uint64_t size, bool ver19, uint32_t blockType, Record& record,
                     std::vector<uint8_t>* firstSmall, std::vector<uint8_t>* secondSmall,
                     uint32_t* transparencyStatus);
  // The same after the block head, which the caller has read into record:
  // reader is over the whole image, positioned after the head in the form
  // read.
  static bool DecodeBody(UlvByteReader& reader, Record& record, std::vector<uint8_t>* firstSmall,
                         std::vector<uint8_t>* secondSmall, uint32_t* transparencyStatus);

 private:
  template <class Codec>
  static int64_t SizeList(const UlvDisplayCodecContext& ctx, UlvDisplayElementList<typename Codec::Element>& list,
                          std::vector<uint8_t>& small, uint64_t& running, uint64_t& counted) {
    small.assign(list.GetSize(), 0);
    for (uint64_t i = 0; i < list.GetSize(); ++i) {
      typename Codec::Element* e = list.GetAt(i);
      e->offset = static_cast<uint32_t>(running);
      int64_t size = s_iFreeSize;
      if (e->kind != s_iFreeKind) {
        bool isSmall = false;
        size = Codec::Measure(ctx, *e, nullptr, &isSmall);
        if constexpr (requires { Codec::AfterSizing(*e); }) Codec::AfterSizing(*e);
        if (size < 0) return size;
        small[i] = isSmall ? 1 : 0;
        ++counted;
      }
      e->size = static_cast<uint32_t>(size);
      running += static_cast<uint64_t>(size);
      if (running > s_iMaxBlockImageSize) return s_iDisplayImageTooLarge;
    }
    return 0;
  }

  template <class Codec>
  static bool EncodeList(const UlvDisplayCodecContext& ctx, const UlvDisplayElementList<typename Codec::Element>& list,
                         const std::vector<uint8_t>& small, UlvByteWriter& image, uint64_t& counted) {
    if (small.size() != list.GetSize()) return false;
    for (uint64_t i = 0; i < list.GetSize(); ++i) {
      const typename Codec::Element& e = *list.GetAt(i);
      if (e.kind != s_iFreeKind && e.kind != Codec::s_iKind) return false;
      // Each record starts where the previous one ended.
      if (e.offset != image.GetPosition() || e.size < s_iFreeSize) return false;
      uint8_t* bytes = image.Take(e.size);
      if (bytes == nullptr) return false;
      UlvByteWriter writer(bytes, e.size);
      if (!e.UlvDataObjectBase::Store(writer)) return false;
      if (e.kind != s_iFreeKind) {
        if (!Codec::Encode(ctx, e, small[i] != 0, writer) || writer.GetRemaining() != 0) return false;
        ++counted;
      }
    }
    return true;
  }
};

template <class FirstCodec, class SecondCodec>
int64_t UlvDisplayBlockCodec<FirstCodec, SecondCodec>::GetSizeToStore(Record& record, uint32_t blockType,
                                                                      std::vector<uint8_t>& firstSmall,
                                                                      std::vector<uint8_t>& secondSmall) {
  if (record.m_base.blockType != blockType) return s_iDisplayWrongType;
  if (!record.m_node.IsBoxOrdered()) return s_iDisplayBoxInverted;
  if (record.m_node.splitAxis > 2) return s_iDisplayBadSplitAxis;
  if (!UlvDisplayGrid::IsValidWidth(record.m_iCoordinateWidth)) return s_iDisplayBadWidth;
  const UlvDisplayCodecContext ctx(record);
  uint64_t running = record.m_base.headerSize;
  uint64_t counted = 0;
  if (int64_t code = SizeList<FirstCodec>(ctx, record.m_first, firstSmall, running, counted); code < 0) return code;
  if (int64_t code = SizeList<SecondCodec>(ctx, record.m_second, secondSmall, running, counted); code < 0) return code;
  if (counted != record.m_base.recordNum) return s_iDisplayRecordCount;
  return static_cast<int64_t>(running);
}

template <class FirstCodec, class SecondCodec>
bool UlvDisplayBlockCodec<FirstCodec, SecondCodec>::Encode(const Record& record, uint32_t blockType,
                                                           const std::vector<uint8_t>& firstSmall,
                                                           const std::vector<uint8_t>& secondSmall,
                                                           std::vector<uint8_t>& image) {
  const UlvMemoryBlockBase& base = record.m_base;
  if (base.blockType != blockType || base.headerSize < Record::s_iImageSize || base.headerSize > image.size()) {
    return false;
  }
  UlvByteWriter writer(image);
  return UlvWriteBlockHead(writer, base, record.m_node) && EncodeBody(writer, record, firstSmall, secondSmall);
}

template <class FirstCodec, class SecondCodec>
bool UlvDisplayBlockCodec<FirstCodec, SecondCodec>::EncodeBody(UlvByteWriter& image, const Record& record,
                                                               const std::vector<uint8_t>& firstSmall,
                                                               const std::vector<uint8_t>& secondSmall) {
  if (!record.m_node.IsBoxOrdered() || record.m_node.splitAxis > 2 ||
      !UlvDisplayGrid::IsValidWidth(record.m_iCoordinateWidth) || !image.Has(32) ||
      record.m_base.headerSize < image.GetPosition() + 32) {
    return false;
  }
  image.Write(record.m_iCoordinateWidth);
  for (float f : record.m_afGridOrigin) image.Write(f);
  image.Write(record.m_fGridStep);
  image.Write(record.m_iFlags);
  image.Write(record.m_iHeadWord);
  image.Write(record.m_iTransparencyWord);
  const UlvDisplayCodecContext ctx(record);
  uint64_t counted = 0;
  return image.Seek(record.m_base.headerSize) &&
         EncodeList<FirstCodec>(ctx, record.m_first, firstSmall, image, counted) &&
         EncodeList<SecondCodec>(ctx, record.m_second, secondSmall, image, counted) &&
         counted == record.m_base.recordNum;
}

template <class FirstCodec, class SecondCodec>
bool UlvDisplayBlockCodec<FirstCodec, SecondCodec>::Decode(const uint8_t* image, uint64_t size, bool ver19,
                                                           uint32_t blockType, Record& record,
                                                           std::vector<uint8_t>* firstSmall,
                                                           std::vector<uint8_t>* secondSmall,
                                                           uint32_t* transparencyStatus) {
  record.m_first.Clear();
  record.m_second.Clear();
  if (!ver19 && size < Record::s_iImageSize) return UlvReportDisplayCorruption("image shorter than its head");
  UlvByteReader reader(image, size);
  return UlvReadBlockHead(reader, ver19, blockType, Record::s_iImageSize, &record.m_base, &record.m_node) &&
         DecodeBody(reader, record, firstSmall, secondSmall, transparencyStatus);
}

template <class FirstCodec, class SecondCodec>
bool UlvDisplayBlockCodec<FirstCodec, SecondCodec>::DecodeBody(UlvByteReader& reader, Record& record,
                                                               std::vector<uint8_t>* firstSmall,
                                                               std::vector<uint8_t>* secondSmall,
                                                               uint32_t* transparencyStatus) {
  record.m_first.Clear();
  record.m_second.Clear();
  if (!record.m_node.IsBoxOrdered()) return UlvReportDisplayCorruption("box minimum above its maximum");
  if (!reader.Has(32)) return UlvReportDisplayCorruption("display head beyond the image");
  reader.Read(&record.m_iCoordinateWidth);
  for (float& f : record.m_afGridOrigin) reader.Read(&f);
  reader.Read(&record.m_fGridStep);
  reader.Read(&record.m_iFlags);
  reader.Read(&record.m_iHeadWord);
  reader.Read(&record.m_iTransparencyWord);
  if (!UlvDisplayGrid::IsValidWidth(record.m_iCoordinateWidth)) {
    return UlvReportDisplayCorruption("coordinate width not 1, 2 or 4");
  }
  *transparencyStatus = record.m_iTransparencyWord != 0 ? 1 : 2;
  if (record.m_base.recordNum == 0) return true;

  const UlvDisplayCodecContext ctx(record);
  bool secondSeen = false;
  auto onFree = [&](const UlvDataObjectBase& head) {
    UlvDataObjectBase* e;
    if (secondSeen) {
      e = record.m_second.PushBack();
      if (secondSmall != nullptr) secondSmall->push_back(0);
    } else {
      e = record.m_first.PushBack();
      if (firstSmall != nullptr) firstSmall->push_back(0);
    }
    *e = head;
  };
  // An element that fails to decode leaves its list again: its counts may
  // promise arrays it does not hold, and the lists of a failed load still
  // reach the drawer, picking and highlight, which trust every element.
  auto decodeInto = [&](auto codec, auto& list, std::vector<uint8_t>* small, const UlvDataObjectBase& head,
                        UlvByteReader& body) {
    using Codec = decltype(codec);
    typename Codec::Element* e = list.PushBack();
    static_cast<UlvDataObjectBase&>(*e) = head;
    bool isSmall = false;
    bool ok = Codec::Decode(ctx, body, e, &isSmall);
    if (ok && body.GetRemaining() != 0) ok = UlvReportDisplayCorruption("record size differs from its contents");
    if (!ok) {
      list.PopBackTo(list.GetSize() - 1);
      return false;
    }
    if (small != nullptr) small->push_back(isSmall ? 1 : 0);
    return true;
  };
  auto onRecord = [&](const UlvDataObjectBase& head, UlvByteReader& body) {
    if (head.kind == FirstCodec::s_iKind) {
      if (secondSeen) return UlvReportDisplayCorruption("record of the first list after the second list");
      return decodeInto(FirstCodec(), record.m_first, firstSmall, head, body);
    }
    secondSeen = true;
    return decodeInto(SecondCodec(), record.m_second, secondSmall, head, body);
  };
  auto isKnownKind = [](uint32_t kind) { return kind == FirstCodec::s_iKind || kind == SecondCodec::s_iKind; };
  return UlvReadRecords(reader, record.m_base.headerSize, record.m_base.recordNum, isKnownKind, onRecord, onFree);
}

}  // namespace ulv
