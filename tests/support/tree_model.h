// Models for assembly-tree tests and benchmarks, written through the
// blocks' own API: a container with the model block at 264, a model note
// naming the root assembly tree, the tree's node records as the caller
// gives them (damaged ones included: the writer checks no tree shape), and
// optionally instance blocks whose records carry path numbers. Header-only,
// so the benchmarks use it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "outofcore/assembly_tree.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "platform/cstring.h"

namespace ulv::test {

// A box from its minimum and maximum corners.
inline UlvMMBox TreeBox(float x0, float y0, float z0, float x1, float y1, float z1) {
  const float v[6] = {x0, y0, z0, x1, y1, z1};
  return UlvMMBox(v);
}

// Node records in the making: Add appends a visible node (kind 10006, node
// index and id its place from 1, identity matrix) and lists it as a child
// of its parent.
class TreeBuilder {
 public:
  uint64_t Add(uint64_t parent, const char* name = "", const UlvMMBox& box = TreeBox(0, 0, 0, 1, 1, 1)) {
    UlvAssemblyTreeData node;
    node.head.kind = eDataObjectAssemblyTreeNode;
    node.nodeIndex = m_vNodes.size() + 1;
    node.id = static_cast<uint32_t>(node.nodeIndex);
    node.color.flags = 1;
    node.parentIndex = parent;
    node.name = name;
    node.matrix = EMatrix4();
    node.box = box;
    m_vNodes.push_back(node);
    if (parent != 0 && parent <= m_vNodes.size()) Node(parent).children.push_back(node.nodeIndex);
    return node.nodeIndex;
  }
  // Node index's record (1 the first).
  UlvAssemblyTreeData& Node(uint64_t index) { return m_vNodes[index - 1]; }
  const std::vector<UlvAssemblyTreeData>& Nodes() const { return m_vNodes; }
  std::vector<UlvAssemblyTreeData>& Nodes() { return m_vNodes; }

 private:
  std::vector<UlvAssemblyTreeData> m_vNodes;
};

// One instance block: the path numbers of its records (record k carries
// pathNumbers[k]) and its two child links as indices into the list of
// blocks (-1: none).
struct TreeModelInstanceBlock {
  std::vector<uint32_t> pathNumbers;
  int link1 = -1;
  int link2 = -1;
};

// Where WriteTreeModel put the blocks.
struct TreeModelPositions {
  uint64_t assemblyTree = 0;
  std::vector<uint64_t> instances;
};

namespace tree_model_detail {

template <class T>
T* BlockAt(uint32_t key, uint64_t position) {
  return position != 0 ? dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position)) : nullptr;
}

inline bool Fail(std::string* error, const char* what) {
  if (error != nullptr) *error = what;
  return false;
}

}  // namespace tree_model_detail

// Writes a new container at path (which must not exist; the container
// version information must be set): the model block, the note, the tree of
// nodes (record count = nodes.size()) and the instance blocks, the first of
// them the model's root instance. False with *error naming the step.
inline bool WriteTreeModel(const CString& path, const std::vector<UlvAssemblyTreeData>& nodes,
                           const std::vector<TreeModelInstanceBlock>& instances = {},
                           TreeModelPositions* positions = nullptr, std::string* error = nullptr) {
  using tree_model_detail::BlockAt;
  using tree_model_detail::Fail;
  UlvOutOfCoreManagerKeyOwner owner = UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileNew, 1, nullptr, 0);
  if (!owner.IsValidKey()) return Fail(error, "the container cannot be created");
  const uint32_t key = owner.GetKey();
  {
    UlvModel model(key, false);
    if (model.ModifyModel() == nullptr || !model.Inactivate(false) ||
        model.GetRawPosition() != UlvModel::s_iModelBlockPosition) {
      return Fail(error, "the model block");
    }
  }
  uint64_t note = UlvModelNote::AddNewInstanceToFile(key);
  TreeModelPositions at;
  at.assemblyTree = UlvAssemblyTree::AddNewInstanceToFile(key);
  UlvAssemblyTree* tree = BlockAt<UlvAssemblyTree>(key, at.assemblyTree);
  UlvMemoryBlockAssemblyTree* records = tree != nullptr ? tree->ModifyAssemblyTree() : nullptr;
  if (records == nullptr) return Fail(error, "the assembly-tree block");
  for (const UlvAssemblyTreeData& node : nodes) records->PushBackAssemblyTree() = node;
  records->m_base.recordNum = static_cast<uint32_t>(nodes.size());
  // A grown image moves: positions are taken after each store.
  if (!tree->Inactivate(false)) return Fail(error, "storing the assembly-tree block");
  at.assemblyTree = tree->GetRawPosition();

  // Records first, links once every block lies where it stays.
  for (const TreeModelInstanceBlock& wanted : instances) {
    const uint64_t position = UlvInstance::AddNewInstanceToFile(key);
    UlvInstance* block = BlockAt<UlvInstance>(key, position);
    UlvMemoryBlockInstance* r = block != nullptr ? block->ModifyInstance() : nullptr;
    if (r == nullptr) return Fail(error, "an instance block");
    for (uint32_t path : wanted.pathNumbers) {
      UlvInstanceData& record = r->PushBackInstance();
      record = UlvInstanceData();
      record.head.kind = eDataObjectInstance;
      record.pathNumber = path;
    }
    r->m_base.recordNum = static_cast<uint32_t>(wanted.pathNumbers.size());
    if (!block->Inactivate(false)) return Fail(error, "storing an instance block");
    at.instances.push_back(block->GetRawPosition());
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    UlvInstance* block = BlockAt<UlvInstance>(key, at.instances[i]);
    UlvMemoryBlockInstance* r = block != nullptr ? block->ModifyInstance() : nullptr;
    if (r == nullptr) return Fail(error, "linking an instance block");
    const int links[2] = {instances[i].link1, instances[i].link2};
    for (int k = 0; k < 2; ++k) r->m_node.link[k + 1] = links[k] >= 0 ? at.instances[links[k]] : 0;
    if (!block->Inactivate(false) || block->GetRawPosition() != at.instances[i]) {
      return Fail(error, "storing the links of an instance block");
    }
  }

  UlvModelNote* noteBlock = BlockAt<UlvModelNote>(key, note);
  UlvMemoryBlockModelNote* fields = noteBlock != nullptr ? noteBlock->ModifyModelNote() : nullptr;
  if (fields == nullptr) return Fail(error, "the model note");
  fields->m_iRootAssemblyTreePosition = at.assemblyTree;
  if (!noteBlock->Inactivate(false)) return Fail(error, "storing the model note");
  note = noteBlock->GetRawPosition();

  UlvModel* model = BlockAt<UlvModel>(key, UlvModel::s_iModelBlockPosition);
  UlvMemoryBlockModel* root = model != nullptr ? model->ModifyModel() : nullptr;
  if (root == nullptr) return Fail(error, "the model block");
  root->m_node.link[1] = at.instances.empty() ? 0 : at.instances.front();
  root->m_node.link[2] = note;
  if (!model->Inactivate(false)) return Fail(error, "storing the model block");
  if (positions != nullptr) *positions = at;
  return true;
}

}  // namespace ulv::test
