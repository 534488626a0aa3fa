// The assembly-tree block (block type 6): the product structure of a model
// as a list of node records. The model note's field 16 names the root block.
// Each node has a name, texts, a colour whose flag bit 0 is the node's
// visibility, a matrix (stored compactly when it is the identity or a
// product of quarter turns), a box, its own, parent and child node indices,
// an id and block references. The block carries node, parent, third and
// child indices as stored: whoever walks the tree bounds them; neither
// reader nor writer checks the tree's shape. The library follows none of the
// block's links; the position protocol requires exactly one of them.
//
// Image (little-endian):
//
//   offset  size  field
//   0       68    block head: type 6, record count (node records), object
//                 version 1, header size (68 when written, at least 68 when
//                 read), links, box (min not above max on each axis), split
//                 axis (0 to 2)
//   68            records one after another from the header size: node
//                 records (10006) and free records (10000, a bare 12-byte
//                 head)
//
// Version-19 form (read only): the 64-byte head; records still start at the
// header size.
//
// Node record (kind 10006), offsets from the record's start; F = 53 + the
// matrix part's length:
//
//   offset  size          field
//   0       12            record head: offset, kind 10006, size
//   12      8             colour: flag word, packed RGBA
//   20      4             id
//   24      4             word (the host's)
//   28      8             block position (the node's PMI block)
//   36      8             geometry reference
//   44      8             third reference
//   52      1             matrix code (below)
//   53      128, 24 or 0  matrix part: 16 f64 for form 0, the translation
//                         (3 f64) for form 2, nothing for forms 1 and 3
//   F       24            box: six f32
//   F + 24  4             word 2 (the host's)
//   F + 28  8             node index
//   F + 36  8             parent index
//   F + 44  8             third index
//   F + 52  4             c, the number of children
//   F + 56  8c            child node indices (u64)
//   then    4 + L1        name (stored_string.h)
//   then    4 + L2        text
//   then    4 + L3        permanent id
//   then                  attribute data, at least 14 bytes
//
// Record size = 121 + (128, 24 or 0) + 8c + L1 + L2 + L3 + the attribute
// data; the record ends where its fields end.
//
// Matrix code: bits 0-1 are the form. 0: the sixteen doubles follow. 1: the
// identity. 2: a quarter-turn rotation with a translation: bits 2-3, 4-5 and
// 6-7 are the quarter turns about x, y and z (matrix_code.h) and the
// translation follows. 3: the same rotation without translation.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/color.h"
#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "outofcore/additional_data.h"
#include "outofcore/block_class.h"
#include "outofcore/block_type.h"
#include "outofcore/display_element_list.h"
#include "outofcore/memory_block.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// One node record (kind 10006). A new record has every number 0 (its kind
// too, until set), an all-zero matrix and box, empty strings, no children
// and no attributes.
struct ULV_API UlvAssemblyTreeData {
  // The record's bytes without matrix part, children, string bytes and
  // attribute data.
  static constexpr uint64_t s_iFixedImageSize = 121;
  // The matrix forms (bits 0-1 of the code).
  static constexpr uint8_t s_iMatrixFull = 0;
  static constexpr uint8_t s_iMatrixIdentity = 1;
  static constexpr uint8_t s_iMatrixTurnsTranslated = 2;
  static constexpr uint8_t s_iMatrixTurns = 3;
  // A translation component above this in magnitude is stored.
  static constexpr double s_dTranslationTolerance = 1e-12;

  UlvAssemblyTreeData();

  // The code the writer stores for matrix. When translation is not null it
  // receives the translation form 2 stores (zero for the other forms).
  static uint8_t EncodeMatrixCode(const EMatrix4& matrix, double translation[3]);
  // The bytes of the matrix part that follow a code.
  static uint64_t GetMatrixPartSize(uint8_t code);

  // The record size to store (strings in UTF-8).
  uint64_t GetSizeToStore() const;
  // Decodes the fields after the record head from a reader over exactly the
  // record's bytes, positioned after its head; the record must end where its
  // fields end. False, with the reason reported, on any failure.
  bool LoadBody(UlvByteReader& record);
  // Writes the whole record, head first, at the writer's position; false
  // when it does not fit.
  bool Store(UlvByteWriter& image) const;

  UlvDataObjectBase head;  // offset, kind, size
  UlvColor color;          // flag bit 0: the node is visible
  uint32_t id = 0;
  uint32_t word = 0;
  uint64_t blockPosition = 0;      // position-protocol field: the node's PMI block
  uint64_t geometryReference = 0;  // not 0 for placed geometry: the instance path number
  uint64_t thirdReference = 0;     // low 32 bits: the instance record index
  EMatrix4 matrix;
  UlvMMBox box;
  uint32_t word2 = 0;
  uint64_t nodeIndex = 0;  // 1 to the record count
  uint64_t parentIndex = 0;
  uint64_t thirdIndex = 0;
  std::vector<uint64_t> children;
  CString name;
  CString text;
  CString permanentId;
  UlvAdditionalData attributes;  // position-callback row 5
};

// The decoded assembly-tree block. Records in use are the first used-count
// built elements; elements past it keep their old contents for reuse by
// PushBackAssemblyTree and the reader.
class ULV_API UlvMemoryBlockAssemblyTree : public UlvMemoryBlockCommon {
 public:
  static constexpr uint32_t s_iImageSize = 68;
  static constexpr uint32_t s_iObjectVersion = 1;

  // The empty block.
  UlvMemoryBlockAssemblyTree() { InitializeToEmptyData(); }
  UlvMemoryBlockAssemblyTree(const UlvMemoryBlockAssemblyTree&) = default;
  UlvMemoryBlockAssemblyTree(UlvMemoryBlockAssemblyTree&&) noexcept = default;
  UlvMemoryBlockAssemblyTree& operator=(const UlvMemoryBlockAssemblyTree&) = default;
  UlvMemoryBlockAssemblyTree& operator=(UlvMemoryBlockAssemblyTree&&) noexcept = default;

  // Type 6, record count 0, object version 1, header size 68, links 0, box
  // all 0.0, split axis 0, no records in use (built elements stay).
  void InitializeToEmptyData();

  // Record i. REQUIRES: i below the used count (GetAssemblyTreeBack: a
  // record in use).
  UlvAssemblyTreeData& GetAssemblyTreeAt(uint64_t i);
  const UlvAssemblyTreeData& GetAssemblyTreeAt(uint64_t i) const;
  UlvAssemblyTreeData& GetAssemblyTreeBack();
  const UlvAssemblyTreeData& GetAssemblyTreeBack() const;
  uint64_t GetAssemblyTreeSize() const { return m_records.GetSize(); }
  uint64_t GetBuiltAssemblyTreeSize() const { return m_records.GetBuiltSize(); }
  // One more record in use: a new default record when every built element
  // is in use, else the next built element as it is. Returns it.
  UlvAssemblyTreeData& PushBackAssemblyTree() { return *m_records.PushBack(); }
  // No record in use; the elements stay built.
  void ClearAssemblyTree() { m_records.Clear(); }
  // Records i + 1 onward move one place down and the used count drops by
  // one. Nothing happens, and false is returned, when i is at or past the
  // used count.
  bool RemoveAssemblyTreeAt(uint64_t i);

  // Prepares the record for storing and returns the image size: sets the
  // header size to 68 and every record's offset and size (free records 12).
  // Codes: -10 type not 6; -40 a box minimum above its maximum; -50 split
  // axis above 2; -60 a record of a kind other than 10000 and 10006; -80
  // the node records differ from the head's record count; -90 the image
  // would not fit a 32-bit size.
  int32_t GetSizeToStore();
  // Writes the image into image, sized by GetSizeToStore and zero-filled.
  // False for an object version other than 1, a failed head check, a record
  // not at the writer's position, of an unknown kind or of a size below 12,
  // or a count of node records other than the head's.
  bool Store(UlvByteWriter& image) const;
  // Decodes an image of either form; the records in use become the image's
  // records (free ones as default elements of kind 10000). False, with the
  // reason reported, for a damaged head or a failed record check; the
  // record then holds what was read.
  bool Load(UlvByteReader& image, bool ver19);

  // The parts after the block head, for the block class, which reads and
  // writes the head itself: the writer or reader is at the end of the head
  // (in the form read). Both check the box order.
  bool StoreBody(UlvByteWriter& image) const;
  bool LoadBody(UlvByteReader& image);

 private:
  UlvDisplayElementList<UlvAssemblyTreeData> m_records;
};

// The assembly-tree block object. The bool of OnLoad and OnStore is unused.
class ULV_API UlvAssemblyTree : public UlvOutOfCoreBlock<UlvAssemblyTree, UlvMemoryBlockAssemblyTree> {
 public:
  static constexpr uint32_t s_iBlockType = eBlockTypeAssemblyTree;
  static constexpr bool s_bAddNewInstance = true;

  // Both out of line: the virtual tables of the class and of its block
  // pattern, and the pattern's code, live in the library alone, so a host
  // that makes or uses the block shares the library's shared record.
  UlvAssemblyTree(uint32_t key, bool counted);
  ~UlvAssemblyTree() override;

  // Activates the block (loading it when needed) and returns the record, or
  // null when the block has none.
  const UlvMemoryBlockAssemblyTree* GetAssemblyTree() { return GetRecord(); }
  // The same, and marks the block modified.
  UlvMemoryBlockAssemblyTree* ModifyAssemblyTree() { return ModifyRecord(); }

  // The head's one non-zero link (none or more than one fails); then each
  // node record's block position when not 0; then, record by record, what
  // the host's row-5 collect functions find in the attribute entries. False
  // without a record or an open model for the key, or when a host function
  // fails.
  bool GetAllPosition(std::vector<uint64_t>& positions) override;
  // Rewrites the links and the node records' block positions (each non-zero
  // one must be a key of mapping) and, through the host's row-5 replace
  // functions, the attribute entries; marks the block modified. False at the
  // first failed step; earlier replacements stay.
  bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping) override;
};

}  // namespace ulv
