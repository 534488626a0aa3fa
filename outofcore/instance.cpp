/*
 * Encodes, decodes and edits instance blocks and walks the block positions they hold. Storing
 * takes two passes: GetSizeToStore fixes the header size and the offset and size of the records,
 * then Store writes them and fails where the bytes disagree. Loading takes the block head, then
 * the level values, then the records, which land in elements reused from earlier contents.
 * GetAllPosition and ReplaceAllPosition walk in the same order, sharing one visitor for the record
 * fields and leaving attribute data to the host's callbacks.
 */
#include "outofcore/instance.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/corruption.h"
#include "outofcore/block_type.h"
#include "outofcore/host_callbacks.h"

namespace ulv {
namespace {

const char* const kRecord = "instance record";
const char* const kBlock = "instance block";

// GetSizeToStore returns sizes as int32_t and uses negative values as error codes, so a larger
// image could not be reported.
constexpr uint64_t kMaxImageSize = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// Calls visit on each non-zero block position an instance record holds, in
// protocol order: its block position, then the first and second position
// of each resolution block. Record is const for collecting. False as soon as
// visit fails.
template <class Record, class Visit>
bool VisitRecordPositions(Record& record, Visit&& visit) {
  // Zero means no block. Skipping it here spares the replace walk from needing a mapping entry for
  // 0.
  if (record.blockPosition != 0 && !visit(record.blockPosition)) return false;
  for (auto& level : record.resolutionBlocks) {
    if (level.firstPosition != 0 && !visit(level.firstPosition)) return false;
    if (level.secondPosition != 0 && !visit(level.secondPosition)) return false;
  }
  return true;
}

}  // namespace

// ---- UlvOneResolutionBlock

bool UlvOneResolutionBlock::IsElementKindAccepted(uint32_t kind) {
  return kind == eDataObjectFace || kind == eDataObjectTriSection;
}

bool UlvOneResolutionBlock::Load(UlvByteReader& image) {
  // This one check covers the 24 fixed bytes, so the four reads below go unchecked.
  if (!image.Has(s_iImageSize)) return UlvReportCorruption(kRecord, "resolution block beyond the record");
  image.Read(&firstPosition);
  image.Read(&secondPosition);
  image.Read(&word);
  image.Read(&elementKind);
  if (!IsElementKindAccepted(elementKind)) return UlvReportCorruption(kRecord, "resolution block of an unknown kind");
  return attributes.Load(image);
}

bool UlvOneResolutionBlock::Store(UlvByteWriter& image) const {
  // Both tests come before the first write, so a refused kind leaves the image untouched.
  if (!IsElementKindAccepted(elementKind) || !image.Has(s_iImageSize)) return false;
  image.Write(firstPosition);
  image.Write(secondPosition);
  image.Write(word);
  image.Write(elementKind);
  return attributes.Store(image);
}

// ---- UlvInstanceData

void UlvInstanceData::PrepareMatrixClass() {
  // Setting the flag makes the stored record 4 bytes longer, so this must run before the record is
  // sized.
  const EFixedMatrix4 fixed(matrix, matrixClass);
  fixed.PrepareAllFlag();
  matrixClass = fixed.GetFlags();
  flags |= s_iMatrixClassStored;
}

bool UlvInstanceData::GetSizeToStore(uint64_t* size) const {
  // Example: with the class stored, no resolution blocks and 14 bytes of attribute data, the
  // record takes 32 + 140 + 4 + 14 = 190 bytes.
  uint64_t total = s_iHeadImageSize + s_iTailImageSize + (IsMatrixClassStored() ? 4 : 0) +
                   attributes.GetSizeToStore();
  for (const UlvOneResolutionBlock& level : resolutionBlocks) {
    if (!UlvOneResolutionBlock::IsElementKindAccepted(level.elementKind)) return false;
    total += level.GetSizeToStore();
  }
  *size = total;
  return true;
}

bool UlvInstanceData::LoadBody(UlvByteReader& record) {
  uint32_t levelNum = 0;
  // The caller has already consumed the 12-byte record head, which leaves 20 bytes: colour 8, path
  // number 4, word 4 and level count 4.
  if (!record.Has(s_iHeadImageSize - UlvDataObjectBase::s_iImageSize)) {
    return UlvReportCorruption(kRecord, "record shorter than its fields");
  }
  record.Read(&color.flags);
  record.Read(&color.rgba);
  record.Read(&pathNumber);
  record.Read(&word);
  record.Read(&levelNum);
  // Checked before the resize, so a damaged count cannot ask for far more memory than the record's
  // bytes could justify.
  if (!UlvFitsCount(levelNum, record.GetRemaining(), UlvOneResolutionBlock::s_iLeastImageSize)) {
    return UlvReportCorruption(kRecord, "resolution block count above what the record holds");
  }
  resolutionBlocks.resize(levelNum);
  for (UlvOneResolutionBlock& level : resolutionBlocks) {
    if (!level.Load(record)) return false;
  }
  if (!record.Read(&blockPosition) || !record.Read(&flags)) {
    return UlvReportCorruption(kRecord, "record shorter than its fields");
  }
  // The element may be a reused one with an old class. Zero marks the fields as unknown, so
  // PrepareMatrixClass can compute them later.
  matrixClass = 0;
  if (IsMatrixClassStored() && !record.Read(&matrixClass)) {
    return UlvReportCorruption(kRecord, "record shorter than its fields");
  }
  double elements[16];
  if (!record.Has(sizeof(elements))) return UlvReportCorruption(kRecord, "record shorter than its fields");
  for (double& e : elements) record.Read(&e);
  matrix = EMatrix4(elements);
  if (!attributes.Load(record)) return false;
  // The reader spans exactly this record, so leftover bytes mean the head's size and the fields
  // disagree.
  if (record.GetRemaining() != 0) return UlvReportCorruption(kRecord, "record size beyond its fields");
  return true;
}

bool UlvInstanceData::Store(UlvByteWriter& image) const {
  if (!head.Store(image) || !image.Has(s_iHeadImageSize - UlvDataObjectBase::s_iImageSize)) return false;
  if (resolutionBlocks.size() > std::numeric_limits<uint32_t>::max()) return false;
  image.Write(color.flags);
  image.Write(color.rgba);
  image.Write(pathNumber);
  image.Write(word);
  image.Write(static_cast<uint32_t>(resolutionBlocks.size()));
  for (const UlvOneResolutionBlock& level : resolutionBlocks) {
    if (!level.Store(image)) return false;
  }
  if (!image.Write(blockPosition) || !image.Write(flags)) return false;
  if (IsMatrixClassStored() && !image.Write(matrixClass)) return false;
  // Room for the 16 doubles of 8 bytes is checked once, ahead of the unchecked writes.
  if (!image.Has(128)) return false;
  for (int32_t i = 0; i < 16; ++i) image.Write(matrix[i]);
  return attributes.Store(image);
}

// ---- UlvMemoryBlockInstance

void UlvMemoryBlockInstance::InitializeToEmptyData() {
  InitializeHead(eBlockTypeInstance, s_iImageSize);
  m_iBlockWord = 0;
  m_vLevelValues.assign(s_iDefaultLevelNum, s_fDefaultLevelValue);
  m_iUsedCount = 0;
}

UlvInstanceData& UlvMemoryBlockInstance::PushBackInstance() {
  // Growing the vector can move the elements, so a reference from an earlier call must not be kept
  // across this one. A reused element still holds its old values, which the caller has to
  // overwrite.
  if (m_iUsedCount == m_vInstances.size()) m_vInstances.emplace_back();
  return m_vInstances[m_iUsedCount++];
}

bool UlvMemoryBlockInstance::RemoveInstanceAt(uint64_t i) {
  if (i >= m_iUsedCount) return false;
  const uint64_t last = m_iUsedCount - 1;
  // Records move down; the last one is copied, so the element past the new
  // count keeps its contents as a copy would leave them.
  if (i < last) {
    // Example: removing index 1 from A B C D moves C to slot 1 and copies D to slot 2. Slot 3
    // still holds D, and the used count becomes 3.
    std::move(m_vInstances.begin() + static_cast<std::ptrdiff_t>(i + 1),
              m_vInstances.begin() + static_cast<std::ptrdiff_t>(last), m_vInstances.begin() + static_cast<std::ptrdiff_t>(i));
    m_vInstances[last - 1] = m_vInstances[last];
  }
  // The head's record count is not touched here. The caller must keep it equal to the number of
  // instance records, or GetSizeToStore returns -80.
  m_iUsedCount = last;
  return true;
}

int32_t UlvMemoryBlockInstance::GetSizeToStore(bool keepClasses) {
  if (m_base.blockType != eBlockTypeInstance) return -10;
  if (m_node.splitAxis > 2) return -50;
  // The 72 bytes end after the block word, and the added 4 hold the level count. Ten level values
  // give 72 + 4 + 40 = 116.
  const uint64_t headerSize = uint64_t{s_iImageSize} + 4 + 4 * uint64_t{m_vLevelValues.size()};
  if (headerSize > kMaxImageSize) return -90;
  m_base.headerSize = static_cast<uint32_t>(headerSize);
  uint64_t offset = headerSize;
  uint64_t instanceNum = 0;
  for (uint64_t i = 0; i < m_iUsedCount; ++i) {
    UlvInstanceData& record = m_vInstances[i];
    uint64_t size = UlvDataObjectBase::s_iImageSize;
    if (record.head.kind == eDataObjectInstance) {
      // Must precede the sizing on the next line, because a newly stored class adds 4 bytes.
      if (!keepClasses && !record.IsMatrixClassStored()) record.PrepareMatrixClass();
      if (!record.GetSizeToStore(&size)) return -70;
      ++instanceNum;
    } else if (record.head.kind != eDataObjectFree) {
      return -60;
    }
    // Comparing with the room left, rather than adding first, keeps the sum from passing the
    // limit. The casts below depend on it.
    if (size > kMaxImageSize - offset) return -90;
    record.head.offset = static_cast<uint32_t>(offset);
    record.head.size = static_cast<uint32_t>(size);
    offset += size;
  }
  // Free records take up space in the image but are not part of the head's count.
  if (instanceNum != m_base.recordNum) return -80;
  return static_cast<int32_t>(offset);
}

bool UlvMemoryBlockInstance::Store(UlvByteWriter& image) const {
  if (m_base.objectVersion != s_iObjectVersion) return false;
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockInstance::StoreBody(UlvByteWriter& image) const {
  if (m_vLevelValues.size() > std::numeric_limits<uint32_t>::max()) return false;
  if (!image.Write(m_iBlockWord) || !image.Write(static_cast<uint32_t>(m_vLevelValues.size())) ||
      !image.Has(4 * uint64_t{m_vLevelValues.size()})) {
    return false;
  }
  for (float value : m_vLevelValues) image.Write(value);
  // Records begin at the header size, which is also the offset GetSizeToStore gave the first one.
  if (!image.Seek(m_base.headerSize)) return false;
  uint64_t instanceNum = 0;
  for (uint64_t i = 0; i < m_iUsedCount; ++i) {
    const UlvInstanceData& record = m_vInstances[i];
    const uint64_t start = image.GetPosition();
    // Fails when the records were added, removed or resized since GetSizeToStore set the offsets.
    if (record.head.offset != start || record.head.size < UlvDataObjectBase::s_iImageSize) return false;
    uint64_t size = UlvDataObjectBase::s_iImageSize;
    if (record.head.kind == eDataObjectFree) {
      // A free record is written as a bare 12-byte head built afresh, whatever fields its element
      // still holds.
      const UlvDataObjectBase free{record.head.offset, eDataObjectFree, UlvDataObjectBase::s_iImageSize};
      if (!free.Store(image)) return false;
    } else if (record.head.kind == eDataObjectInstance) {
      if (!record.Store(image)) return false;
      size = record.head.size;
      ++instanceNum;
    } else {
      return false;
    }
    // Catches a record whose resolution blocks, flags or attributes changed after sizing, before a
    // wrong size reaches the image.
    if (image.GetPosition() - start != size) return false;
  }
  return instanceNum == m_base.recordNum;
}

bool UlvMemoryBlockInstance::Load(UlvByteReader& image, bool ver19) {
  // Resetting first keeps level values and used records of an earlier load from surviving a
  // failure in the head.
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypeInstance, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

bool UlvMemoryBlockInstance::LoadBody(UlvByteReader& image) {
  uint32_t levelNum = 0;
  if (!image.Read(&m_iBlockWord) || !image.Read(&levelNum)) {
    return UlvReportCorruption(kBlock, "block words beyond the image");
  }
  // As with resolution blocks, the count must fit the remaining bytes before it sizes the vector.
  if (!UlvFitsCount(levelNum, image.GetRemaining(), sizeof(float))) {
    return UlvReportCorruption(kBlock, "level values beyond the image");
  }
  m_vLevelValues.resize(levelNum);
  for (float& value : m_vLevelValues) image.Read(&value);
  // Repeated from Load because the block class may call LoadBody directly after reading the head
  // itself; otherwise the new records would be appended to the old.
  m_iUsedCount = 0;
  return UlvReadRecords(
      image, m_base.headerSize, m_base.recordNum, [](uint32_t kind) { return kind == eDataObjectInstance; },
      [this](const UlvDataObjectBase& head, UlvByteReader& record) {
        UlvInstanceData& element = PushBackInstance();
        // The head is stored first because LoadBody decodes only what follows it.
        element.head = head;
        return element.LoadBody(record);
      },
      [this](const UlvDataObjectBase& head) {
        UlvInstanceData& element = PushBackInstance();
        // Clears a reused element, so the free record does not keep the positions or attributes of
        // a former instance.
        element = UlvInstanceData();
        element.head = head;
      });
}

// ---- UlvInstance

bool UlvInstance::GetAllPosition(std::vector<uint64_t>& positions) {
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions) || positions.empty()) return false;
  const UlvMemoryBlockInstance* block = GetInstance();
  if (block == nullptr) return false;
  const uint64_t count = block->GetInstanceSize();
  for (uint64_t i = 0; i < count; ++i) {
    const UlvInstanceData& record = *block->GetInstanceAt(i);
    // A free record may still carry field values, but they name no blocks in use.
    if (record.head.kind == eDataObjectFree) continue;
    // This visitor cannot fail, so the walk's result is ignored.
    VisitRecordPositions(record, [&positions](uint64_t position) {
      positions.push_back(position);
      return true;
    });
  }
  // The callbacks come from the open model. By this point the links and record positions are
  // already in the list, even when false is returned.
  if (!HasModel()) return false;
  // A second pass, so that the record positions of the whole block come before the first attribute
  // position.
  for (uint64_t i = 0; i < count; ++i) {
    const UlvInstanceData& record = *block->GetInstanceAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    for (const UlvOneResolutionBlock& level : record.resolutionBlocks) {
      if (!CollectAttributePositions(ePositionFuncResolutionBlock, level.attributes, positions)) return false;
    }
    if (!CollectAttributePositions(ePositionFuncInstanceRecord, record.attributes, positions)) return false;
  }
  return true;
}

bool UlvInstance::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping)) return false;
  // Marks the block modified before any record changes, so a walk that fails midway leaves it
  // marked too.
  UlvMemoryBlockInstance* block = ModifyInstance();
  if (block == nullptr) return false;
  const uint64_t count = block->GetInstanceSize();
  for (uint64_t i = 0; i < count; ++i) {
    UlvInstanceData& record = *block->GetInstanceAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    // The visitor takes the position by reference, so MapPosition can rewrite the field in place.
    if (!VisitRecordPositions(record, [&mapping](uint64_t& position) { return MapPosition(position, mapping); })) {
      return false;
    }
  }
  if (!HasModel()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    UlvInstanceData& record = *block->GetInstanceAt(i);
    if (record.head.kind == eDataObjectFree) continue;
    // Resolution blocks go before the record's own attributes, matching the order in
    // GetAllPosition.
    for (UlvOneResolutionBlock& level : record.resolutionBlocks) {
      if (!ReplaceAttributePositions(ePositionFuncResolutionBlock, level.attributes, mapping)) return false;
    }
    if (!ReplaceAttributePositions(ePositionFuncInstanceRecord, record.attributes, mapping)) return false;
  }
  return true;
}

UlvInstance::UlvInstance(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvInstance::~UlvInstance() = default;

}  // namespace ulv
