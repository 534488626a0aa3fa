/*
 * Encodes and decodes the model record as a block head followed by one model word. Load and Store
 * handle the head themselves and then call the body methods, which work at the current position
 * and so must come second.
 */
#include "outofcore/model.h"

#include "foundation/corruption.h"
#include "outofcore/block_type.h"

namespace ulv {

void UlvMemoryBlockModel::InitializeToEmptyData() {
  InitializeHead(eBlockTypeModel, s_iImageSize);
  m_iModelWord = 0;
}

int32_t UlvMemoryBlockModel::GetSizeToStore() const {
  if (m_base.blockType != eBlockTypeModel) return -10;
  if (m_node.splitAxis > 2) return -50;
  return static_cast<int32_t>(s_iImageSize);
}

bool UlvMemoryBlockModel::Store(UlvByteWriter& image) const {
  // A record loaded from the version-19 form carries object version 0 and is refused here until
  // that is set to 1.
  if (m_base.objectVersion != s_iObjectVersion) return false;
  if (m_base.blockType != eBlockTypeModel || m_node.splitAxis > 2) return false;
  if (m_base.headerSize < s_iImageSize) return false;
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockModel::StoreBody(UlvByteWriter& image) const { return image.Write(m_iModelWord); }

bool UlvMemoryBlockModel::Load(UlvByteReader& image, bool ver19) {
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypeModel, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

bool UlvMemoryBlockModel::LoadBody(UlvByteReader& image) {
  // From Load, this fails only for version-19 images of 64 to 67 bytes.
  if (!image.Read(&m_iModelWord)) return UlvReportCorruption("model block", "image shorter than the model word");
  return true;
}

UlvModel::UlvModel(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvModel::~UlvModel() = default;

}  // namespace ulv
