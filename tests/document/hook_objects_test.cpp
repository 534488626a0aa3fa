// Host hook objects: the chain protocol every call site shares, the info
// records, and the data space's ownership of the prototypes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "document/data_space.h"
#include "document/data_space_event_listener.h"
#include "document/draw_object.h"
#include "document/hook_chain.h"
#include "document/symbol.h"
#include "document/view_action.h"
#include "document/view_interface.h"
#include "tests/support/hook_doubles.h"

namespace ulv {
namespace {

using Info = UlvDrawObject::UlvDrawObjectInfo;

// What a hook does with the record.
enum class Act {
  kContinue,            // leaves continue set
  kClearThenDoDefault,  // clears continue, then asks for the default after all
  kStopDefault,         // clears continue, leaves do default
  kStopNoDefault,       // clears both and answers
};

// Picks which typed setter and getter pair of the info record a run goes through, so that the same
// chain cases are checked for each.
enum class ResultKind { kLong, kBool, kPointer };

// Two distinct addresses, one for each hook number, so that a pointer result shows which hook gave
// it. The values stored here are not read.
int g_iMarker[2];

// Answers hook n's own result in the kind under test.
void SetResult(Info& info, ResultKind kind, int n) {
  // Each branch gives hook 0 and hook 1 different answers: 11 or -22, true or false, &g_iMarker[0]
  // or &g_iMarker[1]. The negative long also checks that the sign survives the record.
  switch (kind) {
    case ResultKind::kLong:
      info.SetLongResult(n == 0 ? 11 : -22);
      break;
    case ResultKind::kBool:
      info.SetBoolResult(n == 0);
      break;
    case ResultKind::kPointer:
      info.SetPointerResult(&g_iMarker[n]);
      break;
  }
}

// A hook with a fixed reaction. It logs its number, bumps the argument, stores its result and only
// then sets the flags its Act asks for, so a result is stored even when the hook lets the chain go
// on.
class StepHook : public test::NullDrawObject {
 public:
  // The call log is shared by the hooks of one chain and not owned; it has to outlive them.
  StepHook(int n, Act act, ResultKind kind, std::vector<int>* calls) : m_n(n), m_act(act), m_kind(kind), m_pCalls(calls) {}
  void OnSetupBlockStipple(UlvDrawObjectInfo& info, uint32_t& type, bool&) override {
    m_pCalls->push_back(m_n);
    type += 1;  // the arguments reach every hook called
    SetResult(info, m_kind, m_n);
    switch (m_act) {
      case Act::kContinue:
        break;
      case Act::kClearThenDoDefault:
        info.m_bContinue = false;
        // The first hook of the "DoDefault continues" case takes this path and the second is still
        // expected to run, so DoDefault has to undo the cleared continue flag as well as leave the
        // default wanted.
        DoDefault(info);
        break;
      case Act::kStopDefault:
        // Do default is left as it came in, so later hooks are skipped but the built-in step is
        // still expected to run.
        info.m_bContinue = false;
        break;
      case Act::kStopNoDefault:
        // Clearing both flags is the veto: the one act after which the chain is expected to return
        // false and the call site takes the hook's result.
        info.m_bContinue = false;
        info.m_bDoDefault = false;
        break;
    }
  }

 private:
  int m_n;
  Act m_act;
  ResultKind m_kind;
  std::vector<int>* m_pCalls;
};

// Runs pairs of hooks through the chain and checks three things: who was called, whether the
// built-in step is still due, and whose result is left in the record. A hook behind one that
// stopped the chain has no say, so a veto in second place counts for nothing once the first has
// stopped with default.
TEST(HookChainTest, TwoHooksByContinueAndDefaultByResultKind) {
  const struct {
    const char* name;
    Act first, second;
    bool secondCalled;
    // The expected return value of UlvCallHookChain: true when the call site still has to do its
    // own step.
    bool builtIn;
    int resultOf;  // whose result the call site takes; -1 none
  } cases[] = {
      {"both continue", Act::kContinue, Act::kContinue, true, true, -1},
      {"DoDefault continues", Act::kClearThenDoDefault, Act::kContinue, true, true, -1},
      {"second stops with default", Act::kContinue, Act::kStopDefault, true, true, -1},
      {"second stops without default", Act::kContinue, Act::kStopNoDefault, true, false, 1},
      {"first stops with default", Act::kStopDefault, Act::kContinue, false, true, -1},
      {"first stops with default before a veto", Act::kStopDefault, Act::kStopNoDefault, false, true, -1},
      {"first stops without default", Act::kStopNoDefault, Act::kContinue, false, false, 0},
      {"first vetoes before a second veto", Act::kStopNoDefault, Act::kStopNoDefault, false, false, 0},
  };
  // Eight cases for each of three result kinds; hooks, log and record are made anew for each run,
  // so no flag or result carries over.
  for (ResultKind kind : {ResultKind::kLong, ResultKind::kBool, ResultKind::kPointer}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", result kind " << static_cast<int>(kind));
      std::vector<int> calls;
      StepHook first(0, c.first, kind, &calls);
      StepHook second(1, c.second, kind, &calls);
      const std::vector<UlvDrawObject*> hooks = {&first, &second};
      // The constructor taking a view starts with both flags set, even for a null view; the one
      // without arguments starts with both clear.
      Info info(nullptr);
      uint32_t type = 0;
      bool on = false;
      // The lambda chooses the hook method and carries its arguments by reference, so the second
      // hook sees what the first changed: type goes 0, 1, 2 when both are called.
      const bool builtIn = UlvCallHookChain(
          hooks, info, [&](UlvDrawObject* hook, Info& i) { hook->OnSetupBlockStipple(i, type, on); });
      EXPECT_EQ(calls, c.secondCalled ? std::vector<int>({0, 1}) : std::vector<int>({0}));
      // Each hook called adds one to type, so it must equal the number of calls: 2 for a full
      // chain, 1 when the first hook stops it.
      EXPECT_EQ(type, calls.size());
      EXPECT_EQ(builtIn, c.builtIn);
      // When the built-in step runs, no hook's answer is taken, so the results that the hooks
      // stored along the way are not compared.
      if (c.resultOf < 0) continue;
      switch (kind) {
        case ResultKind::kLong:
          EXPECT_EQ(info.GetLongResult(), c.resultOf == 0 ? 11 : -22);
          break;
        case ResultKind::kBool:
          EXPECT_EQ(info.GetBoolResult(), c.resultOf == 0);
          break;
        case ResultKind::kPointer:
          EXPECT_EQ(info.GetPointerResult<int>(), &g_iMarker[c.resultOf]);
          break;
      }
    }
  }
}

// An empty list must behave like a chain in which nobody objected: the callback is not invoked,
// the answer is true and both flags stay set.
TEST(HookChainTest, NoHookRunsTheBuiltInStep) {
  Info info(nullptr);
  const std::vector<UlvDrawObject*> none;
  EXPECT_TRUE(UlvCallHookChain(none, info, [](UlvDrawObject*, Info&) { ADD_FAILURE() << "no hook to call"; }));
  EXPECT_TRUE(info.m_bContinue);
  EXPECT_TRUE(info.m_bDoDefault);
}

TEST(HookChainTest, InfoRecordsOfAViewAndByDefault) {
  // The pointer is only compared with m_pView; following it would be invalid, since there is no
  // view object behind it.
  auto* view = reinterpret_cast<UlvViewInterface*>(&g_iMarker[0]);  // an address, never used
  const UlvViewAction::UlvViewActionInfo chain(view);
  EXPECT_TRUE(chain.m_bContinue);
  EXPECT_TRUE(chain.m_bDoDefault);
  EXPECT_EQ(chain.m_u64Result, 0u);
  EXPECT_EQ(chain.m_pView, view);
  EXPECT_EQ(chain.m_pExtra, nullptr);
  const UlvDrawObject::UlvDrawObjectInfo blank;
  EXPECT_FALSE(blank.m_bContinue);
  EXPECT_FALSE(blank.m_bDoDefault);
  EXPECT_EQ(blank.m_u64Result, 0u);
  EXPECT_EQ(blank.m_pView, nullptr);

  // A long result keeps its sign; a bool is its low byte.
  Info info;
  info.SetLongResult(-3);
  EXPECT_EQ(info.GetLongResult(), -3);
  // 0x100 is non-zero as a whole, but its low byte is 0, so the bool read from it is false.
  info.m_u64Result = 0x100;
  EXPECT_FALSE(info.GetBoolResult());
}

// ---------------------------------------------------------------- prototype ownership

template <class Base>
class Counted : public Base {
 public:
  // The counter belongs to the caller and is written in the destructor, so it must live until the
  // data space has freed the object.
  explicit Counted(int* deletions) : m_pDeletions(deletions) {}
  ~Counted() override { ++*m_pDeletions; }

 private:
  int* m_pDeletions;
};

// Base is named by the caller, while Get and Set are deduced from the lambdas. Each set call
// replaces the whole list, and the count of destructor runs shows what was freed.
template <class Base, class Get, class Set>
void CheckPrototypeOwnership(Get get, Set set) {
  int deletions = 0;
  // These are raw allocations because the setter takes ownership: a and b pass to the data space
  // with the first set, c with the second.
  Base* a = new Counted<Base>(&deletions);
  Base* b = new Counted<Base>(&deletions);
  Base* c = new Counted<Base>(&deletions);
  set({a, b, nullptr});
  // The null entry is dropped and the order of the others is kept.
  EXPECT_EQ(get(), std::vector<Base*>({a, b}));

  // Handing back what is held plus one more frees nothing.
  std::vector<Base*> more = get();
  // The list now holds a and b, which the data space already owns, plus the new c. A setter that
  // freed its old list before storing the new one would leave a and b dangling here.
  more.push_back(c);
  set(more);
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(get(), std::vector<Base*>({a, b, c}));

  // A pointer given twice is taken once; the one left out is freed.
  set({c, a, c});
  // Of the held a, b and c only b is missing from the new list. The order follows the first
  // appearance of each pointer, which gives c, a.
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(get(), std::vector<Base*>({c, a}));

  set({});
  // Emptying the list frees a and c once each, 1 + 2 = 3, although c was given twice. It also has
  // to happen before returning: an object still held would later count into a local variable that
  // is gone.
  EXPECT_EQ(deletions, 3);
  EXPECT_TRUE(get().empty());
}

TEST(HookPrototypeTest, SettersFreeOnlyThePrototypesTheyDrop) {
  // The data space is one shared instance, so each check ends by leaving its prototype list empty.
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  {
    SCOPED_TRACE("view actions");
    CheckPrototypeOwnership<test::NullViewAction>(
        [&] {
          std::vector<test::NullViewAction*> out;
          // The downcast holds because the getter is called only after the setter has replaced the
          // list with Counted<NullViewAction> objects.
          for (UlvViewAction* p : space->GetViewAction()) out.push_back(static_cast<test::NullViewAction*>(p));
          return out;
        },
        [&](const std::vector<test::NullViewAction*>& v) {
          // A vector of derived pointers does not convert to a vector of base pointers, so the
          // elements are copied through iterators and converted one by one.
          space->SetViewAction(std::vector<UlvViewAction*>(v.begin(), v.end()));
        });
  }
  {
    SCOPED_TRACE("draw objects");
    CheckPrototypeOwnership<test::NullDrawObject>(
        [&] {
          std::vector<test::NullDrawObject*> out;
          for (UlvDrawObject* p : space->GetDrawObject()) out.push_back(static_cast<test::NullDrawObject*>(p));
          return out;
        },
        [&](const std::vector<test::NullDrawObject*>& v) {
          space->SetDrawObject(std::vector<UlvDrawObject*>(v.begin(), v.end()));
        });
  }
}

// ---------------------------------------------------------------- virtual slots

// The place of a virtual function in its class's table, counting the
// destructor as slot 0. The host's classes derive from these bases, so the
// order of the slots is part of the library's interface. In the Itanium C++
// ABI a pointer to a virtual member holds 1 + the function's byte offset in
// the table, and the destructor takes the first two entries.
template <class Pmf>
int SlotOf(Pmf pmf) {
  // The decoding below relies on this layout: one word for the function, one for the adjustment of
  // this.
  static_assert(sizeof(Pmf) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &pmf, sizeof(words));
  if ((words[0] & 1u) == 0) return -1;  // not virtual
  // With 8-byte pointers the first virtual after the destructor sits at byte offset 16, so its
  // word is 17: (17 - 1) / 8 = 2, less 1 for the destructor's second entry, gives slot 1.
  return static_cast<int>((words[0] - 1) / sizeof(void*)) - 1;
}

// Reach the protected slots.
struct SymbolSlots : UlvSymbol {
  // A protected member's address may be taken only by naming it through the derived class, hence
  // &SymbolSlots::OnDraw and not &UlvSymbol::OnDraw. No object of the struct is needed.
  static int Draw() { return SlotOf(&SymbolSlots::OnDraw); }
};
struct ListenerSlots : UlvDataSpaceEventListener {
  static int ExecTetherwayProc() { return SlotOf(&ListenerSlots::OnExecTetherwayProc); }
};
struct ViewSlots : UlvViewInterface {
  static int StoreStateSlot() { return SlotOf(&ViewSlots::StoreState); }
  static int LoadStateSlot() { return SlotOf(&ViewSlots::LoadState); }
};

// Pins the table positions that host classes are compiled against. Inserting, removing or
// reordering a virtual function in one of these bases moves the slots behind it, and a host built
// earlier would then be called through the wrong entry.
TEST(HookSlotTest, HostBaseClassesKeepTheirVirtualSlots) {
  using V = UlvViewAction;
  using D = UlvDrawObject;
  using L = UlvDataSpaceEventListener;
  using I = UlvViewInterface;
  const struct {
    const char* name;
    int slot;
    // Reserved functions count like the others. The listener's reserved 3 and reserved 6 are
    // pinned, so exactly two slots must remain between them.
    int expected;
  } kCases[] = {
      {"symbol draw", SymbolSlots::Draw(), 1},
      {"symbol IsDrawOnCapture", SlotOf(&UlvSymbol::IsDrawOnCapture), 2},
      {"listener OnModelOpened", SlotOf(&L::OnModelOpened), 1},
      {"listener OnModelClosing", SlotOf(&L::OnModelClosing), 2},
      {"listener reserved 3", SlotOf(&L::OnReserved3), 3},
      {"listener reserved 6", SlotOf(&L::OnReserved6), 6},
      {"listener OnExecTetherwayProc", ListenerSlots::ExecTetherwayProc(), 7},
      {"view action CreateForView", SlotOf(&V::CreateForView), 1},
      {"view action reserved 2", SlotOf(&V::OnReserved2), 2},
      {"view action reserved 4", SlotOf(&V::OnReserved4), 4},
      {"view action OnDrawFinished", SlotOf(&V::OnDrawFinished), 5},
      {"view action OnTreePositionChanged", SlotOf(&V::OnTreePositionChanged), 6},
      {"view action OnModelTreePositionChanged", SlotOf(&V::OnModelTreePositionChanged), 7},
      {"view action reserved 8", SlotOf(&V::OnReserved8), 8},
      {"view action OnSnapShot", SlotOf(&V::OnSnapShot), 9},
      {"view action OnUndo", SlotOf(&V::OnUndo), 10},
      {"view action reserved 11", SlotOf(&V::OnReserved11), 11},
      {"view action OnCalcMMBox", SlotOf(&V::OnCalcMMBox), 12},
      {"draw object CreateForView", SlotOf(&D::CreateForView), 1},
      {"draw object OnDrawOverlay", SlotOf(&D::OnDrawOverlay), 2},
      {"draw object OnDrawTreeThumbnails", SlotOf(&D::OnDrawTreeThumbnails), 3},
      {"draw object OnBeginDrawModel", SlotOf(&D::OnBeginDrawModel), 4},
      {"draw object OnDrawInstanceRecord", SlotOf(&D::OnDrawInstanceRecord), 5},
      {"draw object OnBeginDrawInstanceNode", SlotOf(&D::OnBeginDrawInstanceNode), 6},
      {"draw object OnEndDrawInstanceRecord", SlotOf(&D::OnEndDrawInstanceRecord), 7},
      {"draw object OnEndDrawInstanceNode", SlotOf(&D::OnEndDrawInstanceNode), 8},
      {"draw object OnSetupBlockColor", SlotOf(&D::OnSetupBlockColor), 9},
      {"draw object OnSetupBlockStipple", SlotOf(&D::OnSetupBlockStipple), 10},
      {"draw object OnSetupElementColor", SlotOf(&D::OnSetupElementColor), 11},
      {"draw object OnDrawEdgeElement", SlotOf(&D::OnDrawEdgeElement), 12},
      {"draw object OnDrawFaceElement", SlotOf(&D::OnDrawFaceElement), 13},
      {"draw object OnDrawHighlight", SlotOf(&D::OnDrawHighlight), 14},
      {"draw object OnBuildTreeData", SlotOf(&D::OnBuildTreeData), 15},
      {"draw object OnSimplePickResult", SlotOf(&D::OnSimplePickResult), 16},
      {"draw object reserved 17", SlotOf(&D::OnReserved17), 17},
      {"view CreateInstance", SlotOf(&I::CreateInstance), 1},
      {"view StoreState", ViewSlots::StoreStateSlot(), 2},
      {"view LoadState", ViewSlots::LoadStateSlot(), 3},
      {"view UlvIsRotateModelMode", SlotOf(&I::UlvIsRotateModelMode), 4},
      {"view UlvSetRotateModelMode", SlotOf(&I::UlvSetRotateModelMode), 5},
      {"view UlvSetRotateModelCenter", SlotOf(&I::UlvSetRotateModelCenter), 6},
      {"view UlvGetRotateModelCenter", SlotOf(&I::UlvGetRotateModelCenter), 7},
      {"view UlvAutoScale", SlotOf(&I::UlvAutoScale), 8},
      {"view UlvGetModelviewProjectionMatrix", SlotOf(&I::UlvGetModelviewProjectionMatrix), 9},
      {"view UlvGetModelviewProjectionMatrixInv", SlotOf(&I::UlvGetModelviewProjectionMatrixInv), 10},
      {"view UlvGetModelviewMatrix", SlotOf(&I::UlvGetModelviewMatrix), 11},
      {"view UlvGetModelviewMatrixInv", SlotOf(&I::UlvGetModelviewMatrixInv), 12},
      {"view UlvGetProjectionMatrix", SlotOf(&I::UlvGetProjectionMatrix), 13},
      {"view UlvGetViewportRect", SlotOf(&I::UlvGetViewportRect), 14},
      {"view UlvGetWindowRect", SlotOf(&I::UlvGetWindowRect), 15},
      {"view UlvInvalidate", SlotOf(&I::UlvInvalidate), 16},
      {"view UlvRedrawWindow", SlotOf(&I::UlvRedrawWindow), 17},
      {"view UlvIsWindowVisible", SlotOf(&I::UlvIsWindowVisible), 18},
      {"view UlvIsDrawTriangle", SlotOf(&I::UlvIsDrawTriangle), 19},
      {"view UlvIsDrawLine", SlotOf(&I::UlvIsDrawLine), 20},
      {"view UlvIsPerspectiveMode", SlotOf(&I::UlvIsPerspectiveMode), 21},
      {"view UlvGetFrustum", SlotOf(&I::UlvGetFrustum), 22},
      {"view UlvSynchronizeView", SlotOf(&I::UlvSynchronizeView), 23},
      {"view UlvCalcMMBox", SlotOf(&I::UlvCalcMMBox), 24},
      {"view UlvSetViewToEye", SlotOf(&I::UlvSetViewToEye), 25},
      {"view UlvSetEyeToView", SlotOf(&I::UlvSetEyeToView), 26},
      {"view UlvGetModelForDraw", SlotOf(&I::UlvGetModelForDraw), 27},
  };
  // Using EXPECT lets the loop report each moved slot by name, so an inserted function shows up as
  // a run of failures from that place on. A function that is no longer virtual yields -1, which
  // matches no row.
  for (const auto& c : kCases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

}  // namespace
}  // namespace ulv
