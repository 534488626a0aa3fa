/*
 * Maps a block type number to a new object of the matching block class. The object comes from
 * plain new and is constructed with counted false, so whoever calls takes over the bare pointer
 * together with the key it was made for.
 */
#include "outofcore/block_factory.h"

#include "outofcore/assembly_tree.h"
#include "outofcore/block_type.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/permanent_id_table.h"
#include "outofcore/pmi.h"
#include "outofcore/poly_elem_data.h"
#include "outofcore/position_table.h"

namespace ulv {

// Each block class adds its case here: new UlvModel(key, false) for
// eBlockTypeModel, and so on for the ten types.
UlvOutOfCoreData* UlvMakeBuiltInBlock(uint32_t type, uint32_t key) {
  switch (type) {
    case eBlockTypeFaceEdge:
      return new UlvFaceEdgeData(key, false);
    case eBlockTypeInstance:
      return new UlvInstance(key, false);
    case eBlockTypeModel:
      return new UlvModel(key, false);
    case eBlockTypeModelNote:
      return new UlvModelNote(key, false);
    case eBlockTypeAssemblyTree:
      return new UlvAssemblyTree(key, false);
    case eBlockTypePMI:
      return new UlvPMI(key, false);
    case eBlockTypePolyElem:
      return new UlvPolyElemData(key, false);
    case eBlockTypePermanentId:
      return new UlvPermanentIdTable(key, false);
    case eBlockTypePositionTable:
      return new UlvPositionTable(key, false);
    // The whole 32-bit value is compared, so a host type such as 0x00010003 ends here although its
    // low bits equal the model type.
    default:
      return nullptr;
  }
}

}  // namespace ulv
