#include "outofcore/face_edge_data.h"

#include <alloca.h>

#include <cstdint>
#include <limits>

#include "foundation/system_info.h"
#include "foundation/timer.h"
#include "storage/storage_context.h"

namespace ulv {
namespace {

uint8_t* AlignTo16(void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((address + 15) & ~static_cast<uintptr_t>(15));
}

// Whether an image of size bytes may be read into a stack buffer: below
// nine tenths of the stack budget.
bool FitsOnStack(uint64_t size) {
  return size * 10 < static_cast<uint64_t>(UlvGetStorageContext().GetAvairableStackForUlvBase()) * 9;
}

// The process-wide scratch vector, grown to hold size bytes from a 16-byte
// boundary.
uint8_t* ScratchFor(uint64_t size) {
  std::vector<uint8_t>& scratch = GetScratchBuffer();
  if (scratch.size() < size + 16) scratch.resize(static_cast<size_t>(size + 16));
  return AlignTo16(scratch.data());
}

}  // namespace

UlvFaceEdgeData::UlvFaceEdgeData(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvFaceEdgeData::~UlvFaceEdgeData() = default;

void UlvFaceEdgeData::OnTakeSharedRecord() { ++UlvCountInterval::s_ai[0]; }

void UlvFaceEdgeData::InitializeRecord(UlvMemoryBlockFaceEdge& record, uint64_t /*dataSize*/) {
  record.InitializeDisplayHead(s_iBlockType);
  record.ClearFace();
  record.ClearEdge();
  m_vFaceSmall.clear();
  m_vEdgeSmall.clear();
}

bool UlvFaceEdgeData::OnLoad(bool keepSmallFlags) {
  const bool ver19 = IsVer19Data();
  InitializeToEmptyData(GetDataSize());
  const uint64_t size = GetDataSize();
  if (size == 0) return true;
  if (!ver19 && size < UlvMemoryBlockFaceEdge::s_iImageSize) return Corrupt("display image shorter than 100 bytes");
  if (size > s_iMaxBlockImageSize) return Corrupt("data size of 4 GiB or more");

  // Decoding allocates nothing: the kept raw image in rich-memory mode,
  // else a stack buffer for small images and the one scratch vector for
  // large ones.
  const uint8_t* data = nullptr;
  if (UseRawImage()) {
    std::vector<uint8_t> unused;
    if (!ReadStoredImage(true, unused, &data)) return false;
  } else {
    uint8_t* buffer = FitsOnStack(size) ? AlignTo16(alloca(static_cast<size_t>(size) + 16)) : ScratchFor(size);
    if (!LoadData(buffer, size)) return false;
    data = buffer;
  }
  UlvByteReader image(data, size);
  if (!UlvReadBlockHead(image, ver19, s_iBlockType, UlvMemoryBlockFaceEdge::s_iImageSize, &m_pBlock->m_base,
                        &m_pBlock->m_node) ||
      !ReadBody(image, *m_pBlock, ver19, keepSmallFlags)) {
    DropRawImage();
    return false;
  }
  return true;
}

bool UlvFaceEdgeData::ReadBody(UlvByteReader& image, UlvMemoryBlockFaceEdge& record, bool /*ver19*/,
                               bool keepSmallFlags) {
  return Codec::DecodeBody(image, record, keepSmallFlags ? &m_vFaceSmall : nullptr,
                           keepSmallFlags ? &m_vEdgeSmall : nullptr, &m_iTransParentStatus);
}

int64_t UlvFaceEdgeData::GetSizeToStore(std::vector<uint8_t>& faceSmall, std::vector<uint8_t>& edgeSmall) {
  if (m_pBlock == nullptr) return s_iDisplayWrongType;
  return Codec::GetSizeToStore(*m_pBlock, s_iBlockType, faceSmall, edgeSmall);
}

int32_t UlvFaceEdgeData::GetSizeToStore(bool /*inPlace*/) {
  const int64_t size = GetSizeToStore(m_vStoreFaceSmall, m_vStoreEdgeSmall);
  return size > std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(s_iDisplayImageTooLarge)
                                                    : static_cast<int32_t>(size);
}

bool UlvFaceEdgeData::WriteBody(UlvByteWriter& image, const UlvMemoryBlockFaceEdge& record, bool /*inPlace*/) {
  const bool ok = Codec::EncodeBody(image, record, m_vStoreFaceSmall, m_vStoreEdgeSmall);
  m_vStoreFaceSmall.clear();
  m_vStoreEdgeSmall.clear();
  return ok;
}

bool UlvFaceEdgeData::OnStore(bool inPlace) {
  if (!inPlace) return UlvOutOfCoreBlock::OnStore(false);
  if (m_pBlock == nullptr || m_pBlock->m_base.objectVersion != UlvMemoryBlockFaceEdge::s_iObjectVersion ||
      IsVer19Data()) {
    return false;
  }
  const uint64_t size = GetDataSize();
  if (size < UlvMemoryBlockFaceEdge::s_iImageSize || size > s_iMaxBlockImageSize) return false;
  // The stored image must still be readable. It is read into a scratch
  // buffer, never into the kept raw image (which would then hold the old
  // image after the new one is written); reading clears the modified flag,
  // which must stay set until the store has succeeded.
  {
    uint8_t* buffer = FitsOnStack(size) ? AlignTo16(alloca(static_cast<size_t>(size) + 16)) : ScratchFor(size);
    const bool readable = LoadData(buffer, size);
    Modify();
    if (!readable) return false;
  }
  std::vector<uint8_t> faceSmall, edgeSmall;
  faceSmall.swap(m_vFaceSmall);
  edgeSmall.swap(m_vEdgeSmall);
  if (faceSmall.size() != m_pBlock->GetFaceSize() || edgeSmall.size() != m_pBlock->GetEdgeSize()) return false;
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  if (!Codec::Encode(*m_pBlock, s_iBlockType, faceSmall, edgeSmall, image)) return false;
  return StoreData(image.data(), image.size());
}

bool UlvFaceEdgeData::GetAllPosition(std::vector<uint64_t>& positions) {
  if (!UlvOutOfCoreTreeNode::GetAllPosition(positions) || !HasModel()) return false;
  // Reload with the small flags, storing first when modified. This object
  // stays active throughout, so a manager with a larger limit never
  // destroys it under us.
  if (IsActive()) {
    if (IsModified() && !OnStore(false)) return false;
    if (!LoadRecord(true)) return false;
  } else if (!Activate(true)) {
    return false;
  }
  const UlvMemoryBlockFaceEdge* record = GetFaceEdge();
  if (record == nullptr) return false;
  for (uint64_t i = 0; i < record->GetFaceSize(); ++i) {
    const UlvFaceDispPolygon& face = *record->GetFaceAt(i);
    if (face.kind != 10000 && !CollectAttributePositions(0, face.attributes, positions)) return false;
  }
  for (uint64_t i = 0; i < record->GetEdgeSize(); ++i) {
    const UlvEdgeDispLine& edge = *record->GetEdgeAt(i);
    if (edge.kind != 10000 && !CollectAttributePositions(0, edge.attributes, positions)) return false;
  }
  return true;
}

bool UlvFaceEdgeData::ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) {
  if (!UlvOutOfCoreTreeNode::ReplaceAllPosition(mapping) || !HasModel()) return false;
  UlvMemoryBlockFaceEdge* record = ModifyFaceEdge();
  if (record == nullptr) return false;
  for (uint64_t i = 0; i < record->GetFaceSize(); ++i) {
    UlvFaceDispPolygon& face = *record->GetFaceAt(i);
    if (face.kind != 10000 && !ReplaceAttributePositions(0, face.attributes, mapping)) return false;
  }
  for (uint64_t i = 0; i < record->GetEdgeSize(); ++i) {
    UlvEdgeDispLine& edge = *record->GetEdgeAt(i);
    if (edge.kind != 10000 && !ReplaceAttributePositions(0, edge.attributes, mapping)) return false;
  }
  return true;
}

}  // namespace ulv
