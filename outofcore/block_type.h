// The two code sets of block images: the block type in every block head and
// the record kind in every record head.
#pragma once

#include <cstdint>

namespace ulv {

// The block type (u32 at offset 0 of every block head) and the answer of
// GetBlockType. A type with any of bits 16 to 23 set belongs to the host:
// the byte (type >> 16) & 0xFF selects the host's factory for it.
enum UlvBlockType : uint32_t {
  eBlockTypeFaceEdge = 1,       // UlvFaceEdgeData
  eBlockTypeInstance = 2,       // UlvInstance
  eBlockTypeModel = 3,          // UlvModel
  eBlockTypeModelNote = 4,      // UlvModelNote
  eBlockTypeBrep = 5,           // UlvBrepData
  eBlockTypeAssemblyTree = 6,   // UlvAssemblyTree
  eBlockTypePMI = 7,            // UlvPMI
  eBlockTypePolyElem = 8,       // UlvPolyElemData
  eBlockTypePermanentId = 9,    // UlvPermanentIdTable
  eBlockTypePositionTable = 10  // UlvPositionTable
};

inline constexpr uint32_t s_iHostBlockTypeMask = 0x00FF0000u;

// True for a type whose factory is the host's.
constexpr bool UlvIsHostBlockType(uint32_t type) { return (type & s_iHostBlockTypeMask) != 0; }
// The host factory's byte of a host type.
constexpr uint32_t UlvGetHostBlockTypeByte(uint32_t type) { return (type >> 16) & 0xFFu; }

// The record kind (u32 at offset 4 of every record head), also the element
// kind in selection and drawing.
enum UlvDataObjectKind : uint32_t {
  eDataObjectFree = 10000,              // a free record; also "no element"
  eDataObjectFace = 10001,
  eDataObjectEdge = 10002,
  eDataObjectInstance = 10003,
  eDataObjectNurbsCurve = 10004,        // compressed NURBS curve (B-rep)
  eDataObjectAnalytic = 10005,          // analytic geometry (B-rep)
  eDataObjectAssemblyTreeNode = 10006,
  eDataObjectPMI = 10007,
  eDataObjectTriSection = 10008,        // triangle section
  eDataObjectPolyline = 10009,
  eDataObjectPickedPoint = 10010        // selections only, never stored
};

}  // namespace ulv
