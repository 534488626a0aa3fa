/*
 * Converts the model-note record between memory and its block image and checks it on the way.
 * Storing and loading run through one shared field walk, so both apply the same field order, the
 * same cut-off at the note length and the same value tests. The record keeps its note length,
 * which decides how many fields are written again. The block class at the end adds the two
 * positions in the note and those in the attributes to the tree links, once for collecting
 * positions and once for remapping them.
 */
#include "outofcore/model_note.h"

#include <limits>

#include "foundation/corruption.h"
#include "outofcore/block_type.h"
#include "outofcore/host_callbacks.h"

namespace ulv {
namespace {

// Entry i belongs to field i + 1. Each default here and in the table below passes its own
// acceptance test, so a note left at its defaults is never rejected for a field value.
constexpr uint32_t kDefaultNoteWord[UlvMemoryBlockModelNote::s_iNoteWordNum] = {1, 1, 1, 1, 1, 1, 10, 0};
constexpr double kDefaultNoteValue[UlvMemoryBlockModelNote::s_iNoteValueNum] = {-1.0, 4.0, 10.0, 10.0,
                                                                                  1e-6, 1.0,  0.0};
// The bounds of fields 13 and 14 are products, as the host's checks compute
// them (9.989999999999999e-13 and 1.0009999999999999e30).
constexpr double kField13Least = 1e-12 * 0.999;
constexpr double kField14Most = 1e30 * 1.001;

const char* const kNote = "model note";

}  // namespace

void UlvMemoryBlockModelNote::InitializeToEmptyData() {
  InitializeHead(eBlockTypeModelNote, s_iImageSize);
  m_attributes.Clear();
  m_iNoteLength = s_iModelNoteSize;
  SetDefaultNoteFields();
}

void UlvMemoryBlockModelNote::SetDefaultNoteFields() {
  for (uint32_t i = 0; i < s_iNoteWordNum; ++i) m_iNoteWord[i] = kDefaultNoteWord[i];
  for (uint32_t i = 0; i < s_iNoteValueNum; ++i) m_dNoteValue[i] = kDefaultNoteValue[i];
  m_iRootAssemblyTreePosition = 0;
  m_iPermanentIdTablePosition = 0;
}

bool UlvMemoryBlockModelNote::IsNoteWordAccepted(uint32_t index, uint32_t value) {
  switch (index) {
    case 0: return value <= 2;
    // 0, 1 and 3 pass, 2 and 4 do not.
    case 1: return value == 0 || (value & 1u) != 0;
    case 2: return value == 1 || value == 3;
    case 3: return value <= 4;
    case 4: return value <= 1;
    // 8 passes because bits 0 to 2 are clear, and 7 because bit 0 is set; 2, 4 and 6 fail.
    case 5: return (value & 1u) != 0 || (value & 6u) == 0;
    case 6: return value != 0;
    case 7: return value <= 3;
    default: return false;
  }
}

// Written so that a NaN passes fields 9, 10 and 15 (the failing range is
// tested) and fails fields 11 to 14 (the accepted range is tested).
bool UlvMemoryBlockModelNote::IsNoteValueAccepted(uint32_t index, double value) {
  switch (index) {
    // Only a gap just above zero is refused: -1.0 and 0.01 pass, 0.0 and 0.005 fail.
    case 0: return !(value >= 0.0 && value < 0.009999999);
    case 1: return !(value <= 1.0);
    case 2: return value > 0.0 && value <= 90.0;
    case 3: return value >= -0.01 && value <= 90.0;
    case 4: return value >= kField13Least && value <= 0.01001;
    case 5: return value >= 0.999 && value <= kField14Most;
    case 6: return !(value < 0.0);
    default: return false;
  }
}

// Moves the fields whose offset lies below the note length through io
// (reading or writing one value, false when it does not fit), testing each
// after it has moved. Returns null on success, else the reason.
template <class Io>
const char* UlvMemoryBlockModelNote::TransferNoteFields(Io&& io) {
  uint32_t offset = 0;
  // The length is compared with the offset where a field starts. Length 40 moves fields 1 to 9 and
  // ends exactly at 40; length 36 also moves field 9, which starts at 32, but ends at 40 and fails
  // the final comparison. Length 0 moves nothing and succeeds.
  for (uint32_t field = 1; field <= s_iNoteFieldNum && offset < m_iNoteLength; ++field) {
    if (field <= s_iNoteWordNum) {
      uint32_t& word = m_iNoteWord[field - 1];
      if (!io(word)) return "note field beyond the image";
      if (!IsNoteWordAccepted(field - 1, word)) return "note field out of range";
      offset += 4;
    } else if (field <= s_iNoteWordNum + s_iNoteValueNum) {
      double& value = m_dNoteValue[field - 1 - s_iNoteWordNum];
      if (!io(value)) return "note field beyond the image";
      if (!IsNoteValueAccepted(field - 1 - s_iNoteWordNum, value)) return "note field out of range";
      offset += 8;
    } else {
      // The last two fields are positions and have no range test; field 16 is the root assembly
      // tree, field 17 the permanent-id table.
      if (!io(field == s_iNoteFieldNum - 1 ? m_iRootAssemblyTreePosition : m_iPermanentIdTablePosition)) {
        return "note field beyond the image";
      }
      offset += 8;
    }
  }
  return offset == m_iNoteLength ? nullptr : "note length not on a field boundary";
}

int32_t UlvMemoryBlockModelNote::GetSizeToStore() const {
  if (m_base.blockType != eBlockTypeModelNote) return -10;
  if (!m_node.IsBoxOrdered()) return -40;
  if (m_node.splitAxis > 2) return -50;
  // The first operand makes the sum 64-bit, so it is compared with the 32-bit limit before it is
  // narrowed. With the smallest attribute data and a full note it is 68 + 4 + 14 + 104 = 190.
  const uint64_t size = uint64_t{s_iImageSize} + 4 + m_attributes.GetSizeToStore() + m_iNoteLength;
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -90;
  return static_cast<int32_t>(size);
}

bool UlvMemoryBlockModelNote::Store(UlvByteWriter& image) {
  if (m_base.objectVersion != s_iObjectVersion) return false;
  if (m_base.blockType != eBlockTypeModelNote || m_base.headerSize < s_iImageSize) return false;
  // Tested before the first write, so a bad head leaves the image untouched.
  if (!m_node.IsBoxOrdered() || m_node.splitAxis > 2) return false;
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockModelNote::StoreBody(UlvByteWriter& image) {
  // Repeated here because the block class can call this part without going through Store.
  if (!m_node.IsBoxOrdered()) return false;
  if (!m_attributes.Store(image)) return false;
  if (m_iNoteLength > s_iModelNoteSize) m_iNoteLength = s_iModelNoteSize;
  if (!image.Write(m_iNoteLength)) return false;
  return TransferNoteFields([&image](auto& value) { return image.Write(value); }) == nullptr;
}

bool UlvMemoryBlockModelNote::Load(UlvByteReader& image, bool ver19) {
  // Defaults go in first because a short note does not overwrite them all: length 28 ends after
  // field 7, and field 8 onwards keep what is set here.
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypeModelNote, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

bool UlvMemoryBlockModelNote::LoadBody(UlvByteReader& image) {
  if (!m_node.IsBoxOrdered()) return UlvReportCorruption(kNote, "box minimum above its maximum");
  if (!m_attributes.Load(image)) return false;
  if (!image.Read(&m_iNoteLength)) return UlvReportCorruption(kNote, "note length beyond the image");
  // Must come before the walk. A stored length of 200 would otherwise run out of fields at offset
  // 104 and be refused as off a field boundary.
  if (m_iNoteLength > s_iModelNoteSize) m_iNoteLength = s_iModelNoteSize;
  const char* failure = TransferNoteFields([&image](auto& value) { return image.Read(&value); });
  return failure == nullptr || UlvReportCorruption(kNote, failure);
}

bool UlvModelNote::GetAllPosition(std::vector<uint64_t>& positions) {
  // The base call has to come first because it clears the vector before adding the links.
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions) || positions.empty()) return false;
  const UlvMemoryBlockModelNote* note = GetModelNote();
  if (note == nullptr) return false;
  if (note->m_iRootAssemblyTreePosition != 0) positions.push_back(note->m_iRootAssemblyTreePosition);
  if (note->m_iPermanentIdTablePosition != 0) positions.push_back(note->m_iPermanentIdTablePosition);
  return CollectAttributePositions(ePositionFuncModelNote, note->m_attributes, positions);
}

bool UlvModelNote::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping)) return false;
  UlvMemoryBlockModelNote* note = ModifyModelNote();
  if (note == nullptr) return false;
  // A position of 0 means none and passes through MapPosition unchanged, without needing an entry
  // in the mapping.
  if (!MapPosition(note->m_iRootAssemblyTreePosition, mapping) ||
      !MapPosition(note->m_iPermanentIdTablePosition, mapping)) {
    return false;
  }
  return ReplaceAttributePositions(ePositionFuncModelNote, note->m_attributes, mapping);
}

UlvModelNote::UlvModelNote(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvModelNote::~UlvModelNote() = default;

}  // namespace ulv
