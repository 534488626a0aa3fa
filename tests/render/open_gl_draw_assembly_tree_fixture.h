// Assembly-tree overlay tests: models written with the blocks' own API
// (tests/support/tree_model.h), opened through the data space into a view
// whose ring gives each model's tree.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/draw_status.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "document/view.h"
#include "document/view_status.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "tests/render/open_gl_draw_assembly_tree_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_model.h"

namespace ulv::test {

class TreeOverlayTest : public ::testing::Test {
 protected:
  using Tree = UlvOpenGLDrawAssemblyTree;
  using Peer = UlvOpenGLDrawAssemblyTreeTestPeer;

  void TearDown() override {
    m_pSpace->CloseAllView();
    m_pSpace->CloseAllModel();
  }

  // Writes nodes (and instance blocks) as a new model and opens it
  // read-only into views (the fixture's view when none are given).
  UlvModelStatus* OpenTree(const std::vector<UlvAssemblyTreeData>& nodes,
                           const std::vector<TreeModelInstanceBlock>& instances = {},
                           TreeModelPositions* positions = nullptr) {
    return OpenTreeInto(nodes, {m_view.GetViewStatus()}, instances, positions);
  }
  UlvModelStatus* OpenTreeInto(const std::vector<UlvAssemblyTreeData>& nodes, const std::set<UlvViewStatus*>& views,
                               const std::vector<TreeModelInstanceBlock>& instances = {},
                               TreeModelPositions* positions = nullptr) {
    const CString path(m_dir.File("tree" + std::to_string(m_iModels++) + ".ulv").c_str());
    std::string error;
    EXPECT_TRUE(WriteTreeModel(path, nodes, instances, positions, &error)) << error;
    UlvModelStatus* model = nullptr;
    EXPECT_EQ(m_pSpace->OpenModel(path, views, UlvOpenModelOption(), &model), 0);
    return model;
  }
  Tree* Head() { return m_view.GetOpenGLDrawAssemblyTree(); }
  Tree* TreeOf(const UlvModelStatus* model) { return Head() != nullptr ? Head()->GetTreeOfModel(model) : nullptr; }
  UlvDrawStatus& Settings() { return *m_view.GetDrawStatus(); }

  UlvDataSpace* m_pSpace = UlvDataSpace::GetInstance();
  TempDir m_dir;
  int m_iModels = 0;
  UlvView m_view{nullptr, false};
};

}  // namespace ulv::test
