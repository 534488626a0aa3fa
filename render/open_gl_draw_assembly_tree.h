// UlvOpenGLDrawAssemblyTree: the assembly-tree overlay of one view for one
// open model. It holds a display copy of the model's assembly tree (the node
// records of the root assembly-tree block) with what the drawer needs per
// node, the navigation state of the thumbnail column, the user's visibility
// switches and the virtual group nodes that split long child lists.
//
// Records. Index 0 is a pseudo-root whose only child is 1, the model's root
// node; 1 to H are the block's H records placed by their node index; indices
// from the real count (H + 1) on are virtual group nodes. Every per-record
// vector (attributes, instance keys, instance-block positions, user states,
// PMI marks) has one entry per record. Indices read from the records
// (children, parents, third indices) are the file's: every reader checks
// them against the record count, and every walk over the records visits a
// node at most once, so a damaged tree ends a walk instead of looping or
// reading past the vectors.
//
// Life cycle. Empty after construction and ResetInstance; built lazily on
// the first draw or query (or PrepareForDraw), and from then on only updated
// (after every navigation, colour or selection change). A build that meets
// an inconsistent block stops where it is and leaves the tree built with
// the data filled so far; only ResetInstance rebuilds from the block. Virtual
// groups, once made, stay until then.
//
// Ring. Every view owns one ring of trees, one per model it shows, linked
// circularly through next (a ring of one has a null next); the view's tree
// pointer is the ring's head. Walks round the ring stop at the head, at a
// null link and at a tree already met. The view creates the empty head and
// deletes the ring through the render seam (render_seam.h), which this
// layer implements (open_gl_draw_assembly_tree_seam.cpp).
//
// Snapshots. SnapShot copies the whole ring; a copy's partner names the
// live tree it was taken from, and Undo copies the state back into the
// partners, which must still exist (the data space drops every snapshot
// before models or views open or close).
//
// The mode is ShowAsmTreeMode of the view's settings (the data space's
// defaults when the view has no status or the tree has no view): with mode
// 0, or before there are records, every query answers null, 0, false or the
// empty box.
//
// Single-threaded: the view's GL thread. Trees never own their view or
// model.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "document/selection.h"
#include "foundation/color.h"
#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "outofcore/assembly_tree.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvModelStatus;
class UlvOpenGLDraw;
class UlvViewInterface;
class UlvViewStatus;

class ULV_API UlvOpenGLDrawAssemblyTree {
 public:
  // The user's switch and remembered rows of one node: visible 1 shown, 0
  // hidden; the rows are restored when the node becomes the current root
  // again.
  struct ULV_API UlvUserVisibleState {
    int32_t m_iVisible = 1;
    uint32_t m_uFirstShownRow = 0;
    uint32_t m_uSelectedRow = 0;
  };

  // What the drawer reads per node. Row -1: outside the current root's
  // subtree; 0 to rows - 1: under the child shown in that thumbnail row;
  // rows: under a child of the current root that no row shows. Alpha 0xFFFF
  // means none.
  struct ULV_API UlvAssemblyTreeDispAttr {
    static constexpr uint32_t s_iNoAlpha = 0xFFFF;

    UlvAssemblyTreeDispAttr() = default;
    UlvAssemblyTreeDispAttr(const UlvAssemblyTreeDispAttr&) = default;
    UlvAssemblyTreeDispAttr(UlvAssemblyTreeDispAttr&&) = default;
    UlvAssemblyTreeDispAttr& operator=(const UlvAssemblyTreeDispAttr&) = default;
    UlvAssemblyTreeDispAttr& operator=(UlvAssemblyTreeDispAttr&&) = default;

    uint32_t m_uHasColor = 0;
    uint32_t m_uColor = 0;  // packed 0xRRGGBBAA
    uint32_t m_uAlpha = s_iNoAlpha;
    uint32_t m_uVisible = 1;
    int32_t m_iRow = -1;
    bool m_bVirtual = false;  // a group node made by the grouping
  };

  // An overlay item for hit testing: its edges are relative to the overlay
  // origin. Nothing in the library makes one, so no point hits an item.
  struct ULV_API UlvAssemblyTreeDispItem {
    bool m_bShown = false;
    double m_dLeft = 0.0, m_dTop = 0.0, m_dRight = 0.0, m_dBottom = 0.0;
    int32_t m_iType = 0;
    bool m_bFlag = false;
    uint64_t m_au64Value[4] = {0, 0, 0, 0};
    int32_t m_aiValue[2] = {0, 0};
    bool m_abFlag[3] = {false, false, false};
  };

  // One node of the text tree of CreateAllTree. The tree is freed without
  // recursion (FreeTextTree).
  struct st_TextNode {
    uint32_t m_uLine = 0;
    uint32_t m_uDepth = 0;
    uint64_t m_u64Node = 0;
    st_TextNode* m_pParent = nullptr;
    std::vector<st_TextNode*> m_vChildren;
  };

  // Member-wise copies, the view, model, next and partner pointers
  // included; the library itself never copies a tree.
  UlvOpenGLDrawAssemblyTree(const UlvOpenGLDrawAssemblyTree&) = default;
  UlvOpenGLDrawAssemblyTree& operator=(const UlvOpenGLDrawAssemblyTree&) = default;

  // ---- Ring

  // Adds a tree for model: an empty head of a ring of one takes it; else a
  // new tree is linked in right after the head, unless a tree after the
  // head shows the model already (the head's own model is not compared
  // once the ring holds more than one tree).
  void AddTreeOfModel(UlvModelStatus* model);
  // Removes the tree of model and returns the head the view is to keep: the
  // head unchanged for a null model or one no tree shows; the head reset
  // and without model when it was alone; otherwise the removed tree's
  // predecessor.
  UlvOpenGLDrawAssemblyTree* RemoveTreeOfModel(const UlvModelStatus* model);
  // The tree of the ring showing model, or null (also for a null model).
  UlvOpenGLDrawAssemblyTree* GetTreeOfModel(const UlvModelStatus* model);

  UlvModelStatus* GetModelStatus() const { return m_pModel; }
  UlvViewInterface* GetView() const { return m_pView; }

  // ---- Build and update

  // When not built: builds the display data, then updates it.
  void PrepareForDraw();

  // ---- Queries (see the mode above; "lazily" members build first)

  // Record i, null out of range; lazily.
  const UlvAssemblyTreeData* GetAssemblyTreeData(uint32_t i);
  UlvAssemblyTreeData* ModifyAssemblyTreeData(uint32_t i);
  // The instance key of node i (zero for nodes without one), null out of
  // range; lazily.
  const UlvParentInstancePathInfo* GetParentInstancePathInfo(uint32_t i);
  // The position of the instance block holding node i's instance record, 0
  // for none or out of range; lazily.
  uint64_t GetParentInstancePathPosition(uint32_t i);
  // Node i's attributes; null for i = 0 or out of range. Does not build.
  const UlvAssemblyTreeDispAttr* GetAssemblyTreeDispAttr(uint32_t i) const;
  // The node of an instance key, 0 when absent; lazily. A binary search of
  // the key index: the drawer asks it for every instance record it draws.
  uint32_t GetAssemblyTreeDataIndex(const UlvParentInstancePathInfo& key);
  // The node of a node id, 0 when none; neither builds nor checks the mode.
  uint32_t GetAssemblyTreeDataIndex(uint32_t id) const;
  // Empties out, then appends in ascending order every real node index
  // (node 0 aside) whose permanent id equals id; lazily.
  void GetAllAssemblyTreeDataIndicesByPermanentId(const CString& id, std::vector<uint32_t>& out);
  // The first of those, 0 when none.
  uint32_t GetAssemblyTreeDataIndexByPermanentId(const CString& id);
  // Copies node i's record, attributes, instance key and user state into
  // the outputs that are not null; false when not built, off or out of
  // range.
  bool GetAllAssemblyTreeData(uint32_t i, UlvAssemblyTreeData* record, UlvAssemblyTreeDispAttr* attribute,
                              UlvParentInstancePathInfo* key, UlvUserVisibleState* state) const;
  // The real count: H + 1.
  uint64_t GetNoVirtualTreeSize() const { return m_u64RealCount; }
  // Appends the real children of node i, each virtual child replaced by the
  // real nodes below it, in child order; nothing when node i does not exist.
  void CollectNoVirtualChildInstancePathID(uint32_t i, std::vector<uint32_t>& out) const;
  // Sets record i's colour, recomputes every attribute and returns the
  // record's previous colour; lazily. Out of range (or off): returns color
  // and changes nothing.
  UlvColor SetAssemblyTreeColor(uint32_t i, const UlvColor& color);
  // The union of the boxes of the placed real nodes (geometry reference not 0)
  // whose record and ancestors are visible (colour flag bit 0); empty when
  // none; lazily.
  UlvMMBox CalcModelMMBoxOfVisibleInstance();
  // Empties out, then, when built, appends (PMI block position, matrix) for
  // every real node with a PMI block from the start node down (the current root
  // when operations are restricted to it, else node 0), skipping hidden
  // subtrees and those without PMI; the matrix places the node in the
  // model.
  void GetVisiblePmiPosition(std::vector<std::pair<uint64_t, EMatrix4>>& out) const;
  // Whether key is an instance key of the selected subtree; the answer for
  // the last key asked is cached.
  bool IsSelectedElementInThisInstance(const UlvParentInstancePathInfo& key);

  // ---- Navigation, layout and the dump

  // Back to the top with nothing built; the layout values from the data
  // space's default settings (rows 8, row height 28 or 20 in capture mode,
  // left margin 0.1, origin (0, 14), aspect 1).
  void ResetInstance();
  // When built, on and the current root is a record: back to the top,
  // keeping the display data and remembered rows.
  void ResetToInitialStatus();
  // The number of thumbnails: the smaller of rows and the current root's
  // child count; 0 when not built, off or without records.
  uint32_t GetCurNodeNum() const;
  // Row i's thumbnail rectangle (left, top, width, height) in window pixels
  // from the top-left corner, and remembers aspect; false for i at or past
  // rows, off or without records.
  bool GetViewport(uint32_t row, float aspect, float rect[4]);
  // No point hits an item: *row := 0 when row is given; 0.
  uint32_t GetAction(const int32_t point[2], uint32_t* row) const;
  // Does nothing: the drawer draws the thumbnails itself.
  void DrawTree(UlvOpenGLDraw* drawer, uint32_t row, double size, bool flag);
  // A navigation action: 1 current-tree display on, 2 off, 3 to the top, 4
  // previous row, 5 next row, 6 to the parent, 7 into the selected child, 8
  // hide or show the selected child. False when the move cannot be made
  // (nothing changes then). With checkOnly only answers whether it can
  // (groups it makes stay). Otherwise the selection follows (actions 3 to
  // 8) and the view actions of this view (OnTreePositionChanged) and of
  // every view showing the model (OnModelTreePositionChanged) are told; a
  // hook that stops without default makes its result the answer.
  bool MoveTree(uint32_t action, bool checkOnly);
  // Selects shown row i; false when it is not shown or already selected.
  bool SelectChild(uint32_t row);
  // Makes node the selected node of its parent (node 0: the top) and the
  // view's selection; false when off, without records, or (a node past the
  // records or whose parent is) outside the records.
  bool SetCurTreePos(uint32_t node);
  // The same for the first node with permanent id id.
  bool SetCurTreePosByPermanentId(const CString& id);
  // The same for the node of the view's first selection, without changing
  // the selection; the view actions are told as by MoveTree.
  bool SetCurTreePosBySelection();
  // The selected node; 0 when not built, off or without records.
  uint32_t GetCurrentAssemblyTreeDataIndex() const;
  // GetAllAssemblyTreeData of the selected node.
  bool GetCurrentAssemblyTreeData(UlvAssemblyTreeData* record, UlvAssemblyTreeDispAttr* attribute,
                                  UlvParentInstancePathInfo* key, UlvUserVisibleState* state) const;
  // The box to fit the view to: the current root's, or its nearest ancestor
  // below node 1 with a valid box, while the view shows the current tree;
  // node 1's otherwise. Empty when not built, off or without records.
  UlvMMBox GetCurRootValidMMBox() const;
  // Writes the whole tree to the diagnostic log, one line per leaf: the
  // branch glyphs, an ideographic space and the leaf's name. Groups every
  // long child list on the way and ends at the top.
  void CreateAllTree();

 private:
  friend class UlvOpenGLDrawAssemblyTreeSeam;
  friend struct UlvOpenGLDrawAssemblyTreeTestPeer;

  // Node id -> node index, bounded by the records: ids below a few times
  // the record count keep a direct table, larger ones a table sorted by id
  // with the same answers.
  class IdMap {
   public:
    void Clear();
    // Builds from (id, node) pairs in record order; a later pair of an id
    // wins.
    void Build(std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint64_t recordCount);
    uint32_t Find(uint32_t id) const;

   private:
    std::vector<uint32_t> m_vDirect;
    std::vector<std::pair<uint32_t, uint32_t>> m_vSorted;
  };

  using KeyEntry = std::pair<UlvParentInstancePathInfo, uint32_t>;

  explicit UlvOpenGLDrawAssemblyTree(UlvViewInterface* view);
  // Deletes every other tree of the ring, then its own data.
  virtual ~UlvOpenGLDrawAssemblyTree();

  // The ring from this tree: next until null, this tree or a tree met.
  std::vector<UlvOpenGLDrawAssemblyTree*> CollectRing();
  // Unlinks and deletes the tree after this one (see the ring above);
  // nothing when this tree or its next has no next.
  void DeleteNextTree();
  // A copy of the ring from this tree, owned by the caller.
  UlvOpenGLDrawAssemblyTree* SnapShot();
  // Copies the ring of snapShot back into the live trees; *head := the
  // partner of snapShot. 0; 10 without snapshot or partner.
  int32_t Undo(const UlvOpenGLDrawAssemblyTree* snapShot, UlvOpenGLDrawAssemblyTree** head);
  // Copies everything but view, model, next, partner and the spare flag.
  void CopyStateFrom(const UlvOpenGLDrawAssemblyTree& other);

  void BuildAssemblyTreeDataForDraw();
  void UpdateAssemblyTreeDataForDraw();
  // Replaces the child list of node p, when it is longer than the child
  // limit, by at most child-limit entries: children and virtual groups of
  // children. False when nothing is grouped.
  bool PrepareVirtualAssembly(uint32_t p);
  // Build steps after the records are copied. The walk from node 1 over
  // the records present (by node index, of the block's h) fills the
  // instance keys and the key index; false where the build stops.
  bool WalkBuiltTree(const std::vector<uint8_t>& present, uint64_t h);
  void MarkPmiNodes();
  void FindInstanceBlocks();

  void UpdateTreeSelection();
  // One level of the text tree: creates the child text nodes of node's
  // children not met yet (grouping its long child list first), marks them
  // met and returns how many.
  uint32_t CreateAllTreeIter(st_TextNode* node, std::vector<uint8_t>& met);
  static void FreeTextTree(st_TextNode* root);
  // The shared positioning of the SetCurTreePos members at node d; find
  // gives d again after a grouping. False (nothing changed) when d or its
  // parent lies outside the records.
  template <class Find>
  bool PositionAt(uint32_t d, const Find& find);
  // The two notification phases of MoveTree; false when a hook stopped
  // without default, with its result in *result.
  bool NotifyTreePositionChanged(bool* result);

  // The view's status, whose settings the tree reads (null: the data
  // space's defaults).
  const UlvViewStatus* GetViewStatus() const;
  int32_t GetMode() const;
  // Mode on and records present.
  bool IsOn() const { return !m_vRecords.empty() && GetMode() != 0; }
  // Builds and updates when not built; then IsOn.
  bool BuildLazily();
  bool IsRecord(uint64_t i) const { return i < m_vRecords.size(); }
  uint64_t GetChildCount(uint64_t node) const { return IsRecord(node) ? m_vRecords[node].children.size() : 0; }
  // Child number k of node when both are records, else 0 (no node is a
  // child of another as 0).
  uint32_t GetChildAt(uint64_t node, uint64_t k) const;
  // The node at first shown row + row among the current root's children.
  uint32_t GetShownChild(uint64_t row) const { return GetChildAt(m_uCurRoot, uint64_t{m_uFirstShownRow} + row); }
  uint32_t FindKey(const UlvParentInstancePathInfo& key) const;
  void SetRemembered(uint32_t node, uint32_t first, uint32_t selected);

  bool m_bBuilt = false;
  std::vector<UlvAssemblyTreeData> m_vRecords;
  std::vector<UlvAssemblyTreeDispAttr> m_vAttributes;
  std::vector<UlvParentInstancePathInfo> m_vInstanceKeys;
  std::vector<uint64_t> m_vInstanceBlockPositions;
  std::vector<UlvUserVisibleState> m_vUserStates;
  std::vector<uint8_t> m_vPmiMarks;
  std::vector<KeyEntry> m_vKeyIndex;  // sorted by key, then node
  IdMap m_IdMap;
  uint64_t m_u64RealCount = 0;
  uint32_t m_uCurRoot = 0;
  uint32_t m_uFirstShownRow = 0;
  uint32_t m_uSelectedRow = 0;  // relative to the first shown row
  std::set<UlvParentInstancePathInfo> m_setSelectedInstances;
  bool m_bQueryCacheValid = false;
  UlvParentInstancePathInfo m_QueryCacheKey;
  bool m_bQueryCacheResult = false;
  std::vector<UlvAssemblyTreeDispItem> m_vItems;
  uint32_t m_uRows = 8;
  double m_dRowHeight = 28.0;
  double m_dLeftMargin = 0.1;
  double m_dOriginX = 0.0;
  double m_dOriginY = 14.0;
  float m_fAspect = 1.0f;
  bool m_bSpare = false;
  uint32_t m_uChildLimit = 8;
  UlvViewInterface* m_pView = nullptr;
  UlvModelStatus* m_pModel = nullptr;
  UlvOpenGLDrawAssemblyTree* m_pNext = nullptr;
  UlvOpenGLDrawAssemblyTree* m_pSnapShotPartner = nullptr;
};

}  // namespace ulv
