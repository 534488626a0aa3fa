/*
 * Reads and writes the leading parts of a block image, the block head with its tree node and the
 * record head, through bounded byte readers and writers. Each routine tests that its whole fixed
 * size fits before touching a field, so the field reads after that test need no checks of their
 * own. UlvReadBlockHead fills the base, hands the rest to the node's Load, and only then judges
 * the values. Field order here is the file layout, so reading and writing must change together.
 */
#include "outofcore/memory_block.h"

#include "foundation/corruption.h"

namespace ulv {

bool UlvMemoryBlockBinaryTreeNode::Load(UlvByteReader& image) {
  if (!image.Has(s_iImageSize)) return false;
  // Three links of 8 bytes, six floats of 4 and the 4-byte axis make the 52 bytes tested above.
  for (uint64_t& l : link) image.Read(&l);
  for (float& f : box.v) image.Read(&f);
  image.Read(&splitAxis);
  return splitAxis < 3;
}

bool UlvMemoryBlockBinaryTreeNode::Store(UlvByteWriter& image) const {
  if (!image.Has(s_iImageSize)) return false;
  for (uint64_t l : link) image.Write(l);
  for (float f : box.v) image.Write(f);
  image.Write(splitAxis);
  return splitAxis < 3;
}

bool UlvMemoryBlockBinaryTreeNode::IsBoxOrdered() const {
  // Negated comparisons let a NaN bound pass as ordered; writing them as <= would reject it.
  return !(box.v[0] > box.v[3]) && !(box.v[1] > box.v[4]) && !(box.v[2] > box.v[5]);
}

void UlvMemoryBlockCommon::InitializeHead(uint32_t blockType, uint32_t headerSize) {
  m_base.blockType = blockType;
  m_base.recordNum = 0;
  m_base.objectVersion = s_iBlockObjectVersion;
  m_base.headerSize = headerSize;
  m_node.InitializeToEmptyData();
  // The node's InitializeToEmptyData clears only the links, so box and axis are reset here.
  for (float& f : m_node.box.v) f = 0.0f;
  m_node.splitAxis = 0;
}

bool UlvReadBlockHead(UlvByteReader& image, bool ver19, uint32_t expectedType, uint32_t leastHeaderSize,
                      UlvMemoryBlockBase* base, UlvMemoryBlockBinaryTreeNode* node) {
  const char* const what = "block head";
  if (!image.Seek(0) || !image.Has(ver19 ? s_iBlockHeadSizeVer19 : s_iBlockHeadSize)) {
    return UlvReportCorruption(what, "image shorter than the head");
  }
  image.Read(&base->blockType);
  image.Read(&base->recordNum);
  if (ver19) {
    base->objectVersion = 0;
  } else {
    image.Read(&base->objectVersion);
  }
  image.Read(&base->headerSize);
  // The size test above leaves 52 bytes in either form (68 - 16 or 64 - 12), so false here can
  // only mean a bad axis. It is reported last, after the type and header size.
  const bool axisOk = node->Load(image);
  if (base->blockType != expectedType) return UlvReportCorruption(what, "block type not of this class");
  // The version-19 form leaves the header size untested (its model block of
  // 68 bytes may name 72); a reader that walks records from it bounds it
  // itself (UlvReadRecords).
  if (!ver19 && base->headerSize < leastHeaderSize) return UlvReportCorruption(what, "header size below the least size");
  if (!ver19 && base->headerSize > image.GetSize()) return UlvReportCorruption(what, "header size beyond the image");
  if (!axisOk) return UlvReportCorruption(what, "split axis above 2");
  return true;
}

bool UlvWriteBlockHead(UlvByteWriter& image, const UlvMemoryBlockBase& base, const UlvMemoryBlockBinaryTreeNode& node) {
  if (!image.Has(s_iBlockHeadSize)) return false;
  image.Write(base.blockType);
  image.Write(base.recordNum);
  image.Write(base.objectVersion);
  image.Write(base.headerSize);
  return node.Store(image);
}

bool UlvDataObjectBase::Load(UlvByteReader& image) {
  const uint64_t start = image.GetPosition();
  if (!image.Has(s_iImageSize)) return UlvReportCorruption("record head", "record head beyond the image");
  image.Read(&offset);
  image.Read(&kind);
  image.Read(&size);
  // Each failed check puts the reader back at the record's start, but the fields keep the values
  // just read.
  if (offset != start) {
    image.Seek(start);
    return UlvReportCorruption("record head", "record offset differs from its position");
  }
  if (size < s_iImageSize) {
    image.Seek(start);
    return UlvReportCorruption("record head", "record size below 12");
  }
  // Subtracting avoids overflow, and start cannot exceed the image size once the head fits. In a
  // 100-byte image, a record at 80 may have size 20 but not 24.
  if (size > image.GetSize() - start) {
    image.Seek(start);
    return UlvReportCorruption("record head", "record beyond the image");
  }
  return true;
}

bool UlvDataObjectBase::Store(UlvByteWriter& image) const {
  if (!image.Has(s_iImageSize)) return false;
  image.Write(offset);
  image.Write(kind);
  image.Write(size);
  return true;
}

bool UlvReportRecordCorruption(const char* reason) { return UlvReportCorruption("block records", reason); }

}  // namespace ulv
