/*
 * Converts the assembly-tree block between its stored image and a list of node records, and lets
 * the block's references be collected or remapped. Storing takes two passes: GetSizeToStore
 * assigns each record its offset and size, then the const Store methods write using those values,
 * so a record changed in between needs sizing again. Loading walks the records in image order and
 * appends one element for each, free records included, which keeps their places in the list. The
 * position methods treat only non-free records and need an open model for the attribute part.
 */
#include "outofcore/assembly_tree.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/corruption.h"
#include "foundation/matrix_code.h"
#include "outofcore/block_records.h"
#include "outofcore/host_callbacks.h"
#include "outofcore/stored_string.h"

namespace ulv {
namespace {

const char* const kRecord = "assembly-tree record";
const char* const kBlock = "assembly-tree block";

// From the colour to the matrix code, and from the box to the child count.
constexpr uint64_t kHeadFieldsSize = 8 + 4 + 4 + 8 + 8 + 8 + 1;
// The head fields take 41 bytes and these take 56. With the 12-byte record head and three 4-byte
// string lengths that gives 12 + 41 + 56 + 12 = 121, the value of s_iFixedImageSize, so a new
// field must change both places.
constexpr uint64_t kTailFieldsSize = 24 + 4 + 8 + 8 + 8 + 4;
constexpr uint64_t kMatrixFullSize = 16 * 8;
constexpr uint64_t kTranslationSize = 3 * 8;

bool CorruptRecord(const char* reason) { return UlvReportCorruption(kRecord, reason); }

}  // namespace

// ---- UlvAssemblyTreeData

UlvAssemblyTreeData::UlvAssemblyTreeData() {
  const double zero[16] = {};
  matrix = EMatrix4(zero);
  for (float& f : box.v) f = 0.0f;
}

// Starts from the full form and leaves it only when the matrix converts to quarter turns. Both
// GetSizeToStore and Store call this, so the size counted and the bytes written follow from the
// same decision.
uint8_t UlvAssemblyTreeData::EncodeMatrixCode(const EMatrix4& matrix, double translation[3]) {
  double elements[16];
  matrix.GetElements(elements);
  bool identity = false;
  int32_t idx[3] = {0, 0, 0};
  double t[3] = {0.0, 0.0, 0.0};
  uint8_t code = s_iMatrixFull;
  if (UlvConvMatrixData(elements, &identity, idx, t) != 0) {
    code = s_iMatrixFull;
  } else if (identity) {
    code = s_iMatrixIdentity;
  } else {
    // One component above the tolerance is enough to store all three; if none is, the translation
    // is dropped and the record saves 24 bytes.
    const bool translated = std::fabs(t[0]) > s_dTranslationTolerance || std::fabs(t[1]) > s_dTranslationTolerance ||
                            std::fabs(t[2]) > s_dTranslationTolerance;
    // Each turn count takes two bits above the form. Turns 1, 0, 2 with a translation give (1 + 0
    // + 32) * 4 + 2 = 134, which LoadBody splits back into 1, 0, 2 and form 2.
    code = static_cast<uint8_t>((idx[0] + 4 * idx[1] + 16 * idx[2]) * 4 +
                                (translated ? s_iMatrixTurnsTranslated : s_iMatrixTurns));
  }
  // Null is passed when only the size is wanted.
  if (translation != nullptr) {
    const bool kept = (code & 3) == s_iMatrixTurnsTranslated;
    for (int32_t i = 0; i < 3; ++i) translation[i] = kept ? t[i] : 0.0;
  }
  return code;
}

// Only the low two bits matter, so the result is 128, 24 or 0 for every possible code byte.
uint64_t UlvAssemblyTreeData::GetMatrixPartSize(uint8_t code) {
  switch (code & 3) {
    case s_iMatrixFull: return kMatrixFullSize;
    case s_iMatrixTurnsTranslated: return kTranslationSize;
    default: return 0;
  }
}

uint64_t UlvAssemblyTreeData::GetSizeToStore() const {
  // The fixed part counts the three length words; the stored sizes of the
  // strings count them too.
  return s_iFixedImageSize - 3 * 4 + GetMatrixPartSize(EncodeMatrixCode(matrix, nullptr)) +
         8 * static_cast<uint64_t>(children.size()) + UlvGetStoredStringSize(name) + UlvGetStoredStringSize(text) +
         UlvGetStoredStringSize(permanentId) + attributes.GetSizeToStore();
}

bool UlvAssemblyTreeData::LoadBody(UlvByteReader& record) {
  uint8_t code = 0;
  // One check covers everything up to and including the matrix code, which is why the reads below
  // ignore their results.
  if (!record.Has(kHeadFieldsSize)) return CorruptRecord("record shorter than its fields");
  record.Read(&color.flags);
  record.Read(&color.rgba);
  record.Read(&id);
  record.Read(&word);
  record.Read(&blockPosition);
  record.Read(&geometryReference);
  record.Read(&thirdReference);
  record.Read(&code);

  // Large enough for the longest matrix part, 128 / 8 = 16 doubles. Form 2 fills the first three,
  // and the other forms leave it unread.
  double part[16];
  const uint64_t partSize = GetMatrixPartSize(code);
  // The matrix part's length is known only once the code is read, so the fields behind it need
  // this second check.
  if (!record.Has(partSize + kTailFieldsSize)) return CorruptRecord("record shorter than its fields");
  for (uint64_t i = 0; i < partSize / 8; ++i) record.Read(&part[i]);
  if ((code & 3) == s_iMatrixFull) {
    matrix = EMatrix4(part);
  } else {
    const double none[3] = {0.0, 0.0, 0.0};
    const int32_t idx[3] = {(code >> 2) & 3, (code >> 4) & 3, (code >> 6) & 3};
    double elements[16];
    // Every index is 0 to 3, so the conversion cannot fail.
    UlvConvMatrixData((code & 3) == s_iMatrixIdentity, idx, (code & 3) == s_iMatrixTurnsTranslated ? part : none,
                      elements);
    matrix = EMatrix4(elements);
  }

  uint32_t childNum = 0;
  for (float& f : box.v) record.Read(&f);
  record.Read(&word2);
  record.Read(&nodeIndex);
  record.Read(&parentIndex);
  record.Read(&thirdIndex);
  record.Read(&childNum);
  // The count is tested against the bytes left before the vector grows, so a damaged count cannot
  // ask for a huge allocation. With 100 bytes left, at most 12 children of 8 bytes fit.
  if (!UlvFitsCount(childNum, record.GetRemaining(), sizeof(uint64_t))) {
    return CorruptRecord("child count above what the record holds");
  }
  children.resize(childNum);
  for (uint64_t& child : children) record.Read(&child);
  if (!UlvLoadString(record, name) || !UlvLoadString(record, text) || !UlvLoadString(record, permanentId)) {
    return CorruptRecord("string beyond the record");
  }
  // The attribute loader reports its own reason, so nothing is added here.
  if (!attributes.Load(record)) return false;
  // Must come last: the attribute data has moved past its padding by now, so any byte left belongs
  // to no field.
  if (record.GetRemaining() != 0) return CorruptRecord("record size beyond its fields");
  return true;
}

// Writes head as it stands, so its offset and size must already be set. On failure, part of the
// record may have been written.
bool UlvAssemblyTreeData::Store(UlvByteWriter& image) const {
  double translation[3];
  const uint8_t code = EncodeMatrixCode(matrix, translation);
  // The count is stored in 32 bits; a larger one would be cut off by the cast below.
  if (children.size() > std::numeric_limits<uint32_t>::max()) return false;
  if (!head.Store(image) || !image.Has(kHeadFieldsSize)) return false;
  image.Write(color.flags);
  image.Write(color.rgba);
  image.Write(id);
  image.Write(word);
  image.Write(blockPosition);
  image.Write(geometryReference);
  image.Write(thirdReference);
  image.Write(code);
  // Includes the child indices, so the unchecked writes down to the last child fit. The strings
  // and attributes are of variable length and report through their own results.
  if (!image.Has(GetMatrixPartSize(code) + kTailFieldsSize + 8 * uint64_t{children.size()})) return false;
  if ((code & 3) == s_iMatrixFull) {
    for (int32_t i = 0; i < 16; ++i) image.Write(matrix[i]);
  } else if ((code & 3) == s_iMatrixTurnsTranslated) {
    for (double t : translation) image.Write(t);
  }
  for (float f : box.v) image.Write(f);
  image.Write(word2);
  image.Write(nodeIndex);
  image.Write(parentIndex);
  image.Write(thirdIndex);
  image.Write(static_cast<uint32_t>(children.size()));
  for (uint64_t child : children) image.Write(child);
  return UlvStoreString(image, name) && UlvStoreString(image, text) && UlvStoreString(image, permanentId) &&
         attributes.Store(image);
}

// ---- UlvMemoryBlockAssemblyTree

void UlvMemoryBlockAssemblyTree::InitializeToEmptyData() {
  InitializeHead(eBlockTypeAssemblyTree, s_iImageSize);
  m_records.Clear();
}

UlvAssemblyTreeData& UlvMemoryBlockAssemblyTree::GetAssemblyTreeAt(uint64_t i) {
  assert(i < m_records.GetSize());
  return *m_records.GetAt(i);
}

const UlvAssemblyTreeData& UlvMemoryBlockAssemblyTree::GetAssemblyTreeAt(uint64_t i) const {
  assert(i < m_records.GetSize());
  return *m_records.GetAt(i);
}

UlvAssemblyTreeData& UlvMemoryBlockAssemblyTree::GetAssemblyTreeBack() {
  // Needs at least one record in use: with none, 0 - 1 wraps to the largest uint64_t and the
  // assert in GetAssemblyTreeAt fires in builds that keep asserts.
  return GetAssemblyTreeAt(GetAssemblyTreeSize() - 1);
}

const UlvAssemblyTreeData& UlvMemoryBlockAssemblyTree::GetAssemblyTreeBack() const {
  return GetAssemblyTreeAt(GetAssemblyTreeSize() - 1);
}

bool UlvMemoryBlockAssemblyTree::RemoveAssemblyTreeAt(uint64_t i) {
  const uint64_t count = m_records.GetSize();
  if (i >= count) return false;
  const uint64_t last = count - 1;
  // Records move down; the last one is copied, so the element past the new
  // count keeps its contents as a copy would leave them.
  if (i < last) {
    // With A, B, C, D and i = 1, C is moved into place 1, then D is copied into place 2. The list
    // in use becomes A, C, D while place 3 still holds D.
    for (uint64_t j = i; j + 1 < last; ++j) *m_records.GetAt(j) = std::move(*m_records.GetAt(j + 1));
    *m_records.GetAt(last - 1) = *m_records.GetAt(last);
  }
  // Removing the last record skips the moves and only lowers the count.
  m_records.PopBackTo(last);
  return true;
}

int32_t UlvMemoryBlockAssemblyTree::GetSizeToStore() {
  if (m_base.blockType != eBlockTypeAssemblyTree) return -10;
  if (!m_node.IsBoxOrdered()) return -40;
  if (m_node.splitAxis > 2) return -50;
  // A loaded block may have a longer header; it is reset before the layout so that the first
  // record's offset is 68. Not const for this reason, and because the layout writes into the
  // record heads.
  m_base.headerSize = s_iImageSize;
  return UlvLayOutRecords(
      s_iImageSize, m_records.GetSize(), eDataObjectAssemblyTreeNode, m_base.recordNum,
      [this](uint64_t i) -> UlvAssemblyTreeData& { return *m_records.GetAt(i); },
      [](const UlvAssemblyTreeData& record) { return static_cast<int64_t>(record.GetSizeToStore()); });
}

bool UlvMemoryBlockAssemblyTree::Store(UlvByteWriter& image) const {
  // These checks come before any byte is written, so a refused block leaves the image untouched.
  if (m_base.objectVersion != s_iObjectVersion) return false;
  if (m_base.blockType != eBlockTypeAssemblyTree || m_base.headerSize < s_iImageSize || m_node.splitAxis > 2) {
    return false;
  }
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockAssemblyTree::StoreBody(UlvByteWriter& image) const {
  // Seeks to the header size instead of relying on the current position, because records start
  // there even when the header is longer than the 68 bytes written.
  if (!m_node.IsBoxOrdered() || !image.Seek(m_base.headerSize)) return false;
  return UlvWriteRecords(image, m_records.GetSize(), eDataObjectAssemblyTreeNode, m_base.recordNum,
                         [this](uint64_t i) -> const UlvAssemblyTreeData& { return *m_records.GetAt(i); });
}

bool UlvMemoryBlockAssemblyTree::Load(UlvByteReader& image, bool ver19) {
  // Emptied first, so records of an earlier load cannot remain when the head is refused.
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypeAssemblyTree, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

bool UlvMemoryBlockAssemblyTree::LoadBody(UlvByteReader& image) {
  if (!m_node.IsBoxOrdered()) return UlvReportCorruption(kBlock, "box minimum above its maximum");
  // Repeated here because the block class calls LoadBody directly, without going through Load.
  m_records.Clear();
  return UlvReadRecords(
      image, m_base.headerSize, m_base.recordNum, [](uint32_t kind) { return kind == eDataObjectAssemblyTreeNode; },
      [this](const UlvDataObjectBase& head, UlvByteReader& record) {
        // The element may be a reused one with old contents. LoadBody assigns every field after
        // the head, so no reset is needed; a field added to the record must be assigned there too.
        UlvAssemblyTreeData& element = PushBackAssemblyTree();
        element.head = head;
        return element.LoadBody(record);
      },
      [this](const UlvDataObjectBase& head) {
        UlvAssemblyTreeData& element = PushBackAssemblyTree();
        // A free record has no fields to overwrite the old ones, so a reused element is reset
        // here, or it would keep a former node's name, children and references.
        element = UlvAssemblyTreeData();
        element.head = head;
      });
}

// ---- UlvAssemblyTree

bool UlvAssemblyTree::GetAllPosition(std::vector<uint64_t>& positions) {
  // The base class contributes the links; any number other than one ends the call.
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions) || positions.size() != 1) return false;
  const UlvMemoryBlockAssemblyTree* tree = GetAssemblyTree();
  if (tree == nullptr) return false;
  const uint64_t count = tree->GetAssemblyTreeSize();
  for (uint64_t i = 0; i < count; ++i) {
    const UlvAssemblyTreeData& record = tree->GetAssemblyTreeAt(i);
    // Zero means no block. All block positions are gathered before any attribute position, in a
    // separate loop, so the output order does not alternate by record.
    if (record.head.kind != eDataObjectFree && record.blockPosition != 0) positions.push_back(record.blockPosition);
  }
  // Checked only now, so a false result can leave the link and block positions in the output.
  if (!HasModel()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const UlvAssemblyTreeData& record = tree->GetAssemblyTreeAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    if (!CollectAttributePositions(ePositionFuncAssemblyTreeRecord, record.attributes, positions)) return false;
  }
  return true;
}

// Works in the same order as GetAllPosition: links, block positions, then attributes. There is no
// rollback, so after a failure some references are new and others old.
bool UlvAssemblyTree::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping)) return false;
  UlvMemoryBlockAssemblyTree* tree = ModifyAssemblyTree();
  if (tree == nullptr) return false;
  const uint64_t count = tree->GetAssemblyTreeSize();
  for (uint64_t i = 0; i < count; ++i) {
    UlvAssemblyTreeData& record = tree->GetAssemblyTreeAt(i);
    // A free record is passed over, so its leftover value need not appear in the mapping.
    if (record.head.kind != eDataObjectFree && !MapPosition(record.blockPosition, mapping)) return false;
  }
  if (!HasModel()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    UlvAssemblyTreeData& record = tree->GetAssemblyTreeAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    if (!ReplaceAttributePositions(ePositionFuncAssemblyTreeRecord, record.attributes, mapping)) return false;
  }
  return true;
}

UlvAssemblyTree::UlvAssemblyTree(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvAssemblyTree::~UlvAssemblyTree() = default;

}  // namespace ulv
