// Shortcuts along the fixed block chain of a model, by the key owner of its
// out-of-core manager: the model block at raw position 264, the model note at
// its link 2, the root instance block at its link 1 and, named by the note,
// the root assembly tree (field 16) and the permanent-id table (field 17);
// and a few values of the container header.
//
// Every block is found through UlvOutOfCoreManager::GetOutOfCoreData and is
// of the class its place in the chain asks for: a link or field that names
// a block of another kind gives null, as a missing one does. A block is
// activated before its memory record is read; a returned block pointer stays
// valid while its manager keeps the block object (see out_of_core_manager.h),
// the memory record behind it only while the block stays loaded.
//
// The document layer adds the shortcuts that take a model status or read the
// data space (document/model_status_access.h).
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvAssemblyTree;
class UlvInstance;
class UlvModel;
class UlvModelNote;
class UlvOutOfCoreManagerKeyOwner;
class UlvPermanentIdTable;

// The model block at raw position 264, or null (also for a null owner).
ULV_API UlvModel* UlvGetTestModel(const UlvOutOfCoreManagerKeyOwner* owner);
// The model note at the model block's link 2; null without a model block or
// when the link is 0.
ULV_API UlvModelNote* UlvGetTestModelNote(const UlvOutOfCoreManagerKeyOwner* owner);
// The root assembly tree at the note's field 16; null without a note or when
// the field is 0.
ULV_API UlvAssemblyTree* UlvGetTestRootAssemblyTree(const UlvOutOfCoreManagerKeyOwner* owner);
// The permanent-id table at the note's field 17; null without a note or when
// the field is 0.
ULV_API UlvPermanentIdTable* UlvGetTestPermanentIdTable(const UlvOutOfCoreManagerKeyOwner* owner);

// The root instance block at the model block's link 1, activated; null
// without a model block or root instance block. When level is not null it
// receives the level of detail to draw first: 0, or for a block of n > 0
// level values the resolution level ratio r of the out-of-core context
// scaled to the levels, r x (n - 1) truncated (a ratio below 0 counts as 0,
// one that reaches past the last level gives n - 1). The float is not used.
ULV_API UlvInstance* UlvGetTestRootInstance(const UlvOutOfCoreManagerKeyOwner* owner, float pixelSize,
                                            int32_t* level);

// The container header's time stamp as the text "%04ld/%02ld/%02ld-%02ld:%02ld:%02ld"
// (year, month, day, hour, minute, second) in UTC, or in the local time of
// the C library's zone. The empty string for a null owner, a key without
// manager, storage or container, and a time stamp the calendar cannot hold
// (2^63 or more).
ULV_API CString UlvGetUlvFileLastWriteTime(const UlvOutOfCoreManagerKeyOwner* owner);
ULV_API CString UlvGetUlvFileLastWriteTimeLocal(const UlvOutOfCoreManagerKeyOwner* owner);

// The raw position of the first position table named by the container
// header of key's manager; 0 when the key has no manager, storage or
// container.
ULV_API uint64_t UlvGetRawRootPositionTablePosition(uint32_t key);

// The cache progress of a read-only model's base file into the 100 cells at
// cells (see UlvOutOfCoreManager::GetDecompressMainFileProgress); the cells
// stay as they are for another file type, a null owner, or null cells.
ULV_API void UlvGetDecompressMainFileProgress(const UlvOutOfCoreManagerKeyOwner* owner, double* cells);

}  // namespace ulv
