/*
 * Checks a reference-counted pointer by watching two things: the count that GetCount exposes and
 * g_deleted, which each Node destructor raises. The tests go from empty pointers through copying
 * and reassignment to the harder cases, where the source of an assignment lives inside the object
 * being released, or two interface pointers own one object. The fixture zeroes g_deleted before
 * each test, so the expected totals start from 0.
 */
#include "foundation/shared_ptr.h"

#include <gtest/gtest.h>

namespace ulv {
namespace {

int g_deleted = 0;

struct IReader {
  virtual ~IReader() = default;
  virtual int Read() const = 0;
};
struct IWriter {
  virtual ~IWriter() = default;
  virtual void Write(int v) = 0;
};
// The IReader and IWriter parts lie at different addresses, so pointers to them differ although
// the object is one.
struct Node : IReader, IWriter {
  explicit Node(int v) : value(v) {}
  ~Node() override { ++g_deleted; }
  int Read() const override { return value; }
  void Write(int v) override { value = v; }
  int value;
  UlvSharedPtr<Node> child;
};

class SharedPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { g_deleted = 0; }
};

TEST_F(SharedPtrTest, NullPointersHoldNoCount) {
  UlvSharedPtr<Node> a;
  UlvSharedPtr<Node> b(static_cast<Node*>(nullptr));
  UlvSharedPtr<Node> c(a);
  b = c;
  EXPECT_EQ(a.GetCount(), nullptr);
  EXPECT_EQ(b.GetCount(), nullptr);
  EXPECT_EQ(c.GetCount(), nullptr);
  EXPECT_FALSE(b);
  EXPECT_EQ(g_deleted, 0);
}

TEST_F(SharedPtrTest, LastOfThreeCopiesDeletes) {
  {
    UlvSharedPtr<Node> a(new Node(1));
    EXPECT_EQ(*a.GetCount(), 1);
    UlvSharedPtr<Node> b(a);
    {
      UlvSharedPtr<Node> c;
      c = b;
      EXPECT_EQ(*a.GetCount(), 3);
      EXPECT_EQ(c->Read(), 1);
    }
    EXPECT_EQ(*a.GetCount(), 2);
    // The first object's count falls from 2 to 1, and the second object is left with b as its one
    // owner once the temporary is gone.
    b = UlvSharedPtr<Node>(new Node(2));  // reassignment releases the first object's second copy
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(*a.GetCount(), 1);
    a = b;  // last copy of the first object
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(*a.GetCount(), 2);
  }
  EXPECT_EQ(g_deleted, 2);
}

TEST_F(SharedPtrTest, SelfAssignmentKeepsTheObject) {
  UlvSharedPtr<Node> a(new Node(7));
  UlvSharedPtr<Node>& alias = a;
  a = alias;
  EXPECT_EQ(g_deleted, 0);
  EXPECT_EQ(*a.GetCount(), 1);
  EXPECT_EQ(a->Read(), 7);
}

TEST_F(SharedPtrTest, AssigningAPointerHeldByTheReleasedObject) {
  UlvSharedPtr<Node> p(new Node(1));
  p->child = UlvSharedPtr<Node>(new Node(2));
  p->child->child = UlvSharedPtr<Node>(new Node(3));
  // The source is a member of Node 1, so its pointer and count must be taken before Node 1 is
  // released. Node 2 is then briefly held twice, and the death of child brings its count back to
  // 1.
  p = p->child;  // the parent dies while its child member is the source
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(p->Read(), 2);
  EXPECT_EQ(*p.GetCount(), 1);
  p = p->child;
  EXPECT_EQ(g_deleted, 2);
  EXPECT_EQ(p->Read(), 3);
  p = UlvSharedPtr<Node>();
  EXPECT_EQ(g_deleted, 3);
}

TEST_F(SharedPtrTest, TwoInterfacesShareOneCount) {
  Node* node = new Node(5);
  {
    UlvSharedPtr<IReader> reader(static_cast<IReader*>(node));
    {
      // Passing the reader's count joins the two owners. A pointer built from the raw address
      // alone starts its own count at 1, and the node would be deleted twice.
      UlvSharedPtr<IWriter> writer(static_cast<IWriter*>(node), reader.GetCount());
      EXPECT_EQ(writer.GetCount(), reader.GetCount());
      EXPECT_EQ(*reader.GetCount(), 2);
      writer->Write(9);
      reader = UlvSharedPtr<IReader>();  // the writer now holds the last reference
      EXPECT_EQ(g_deleted, 0);
      EXPECT_EQ(*writer.GetCount(), 1);
    }
    EXPECT_EQ(g_deleted, 1);  // deleted through IWriter's virtual destructor
  }
  EXPECT_EQ(g_deleted, 1);
}

}  // namespace
}  // namespace ulv
