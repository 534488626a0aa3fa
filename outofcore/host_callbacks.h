// The host's callbacks into the out-of-core data: a factory per host block
// type, and per position-callback row and attribute key a pair of functions
// that collect and replace the block positions the host stores inside
// attribute data. The data space keeps the tables the host registers; every
// model copies them when it opens, and the blocks use the model's copies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ulv {

class UlvOutOfCoreData;

// The rows of the position-callback tables: whose attribute data a row serves.
enum UlvPositionFuncRow : uint32_t {
  ePositionFuncDisplayElement = 0,  // faces, edges and polylines
  ePositionFuncInstanceRecord = 1,
  ePositionFuncResolutionBlock = 2,  // resolution blocks of instance records
  ePositionFuncModelNote = 3,
  ePositionFuncBrepRecord = 4,
  ePositionFuncAssemblyTreeRecord = 5,
  ePositionFuncPmiText = 6,
  ePositionFuncTriangleSection = 7,
};

inline constexpr uint32_t s_iPositionFuncRowNum = 8;
// Attribute keys, and host block-type bytes (bits 16 to 23 of a block type).
inline constexpr uint32_t s_iCallbackKeyNum = 256;

// Appends to positions the 64-bit block positions held in one attribute
// entry's bytes; false aborts the walk.
using UlvGetAllPositionFunc = bool (*)(std::vector<uint64_t>& positions, const std::vector<uint8_t>& bytes);
// Rewrites the positions held in one attribute entry's bytes through the map
// of old to new positions; false aborts the walk.
using UlvReplaceAllPositionFunc = bool (*)(const std::map<uint64_t, uint64_t>& mapping, std::vector<uint8_t>& bytes);
// Makes a new block object of a host block type (the block type, the manager
// key); null when it cannot.
using UlvGetOutOfCoreDataFunc = UlvOutOfCoreData* (*)(uint32_t blockType, uint32_t key);

// The tables: [row][attribute key] and [block-type byte]; null entries are
// unregistered.
using UlvGetAllPositionFuncTable =
    std::array<std::array<UlvGetAllPositionFunc, s_iCallbackKeyNum>, s_iPositionFuncRowNum>;
using UlvReplaceAllPositionFuncTable =
    std::array<std::array<UlvReplaceAllPositionFunc, s_iCallbackKeyNum>, s_iPositionFuncRowNum>;
using UlvGetOutOfCoreDataFuncTable = std::array<UlvGetOutOfCoreDataFunc, s_iCallbackKeyNum>;

}  // namespace ulv
