// Host hook objects of frame tests that record every slot they are called
// in, with a veto per slot: a draw object and a view action, both
// prototypes whose clones write into one log.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "tests/render/frame_fixture.h"
#include "tests/support/hook_doubles.h"

namespace ulv::test {

// What the recording hooks saw, and how each slot answers: a slot named in
// stops clears continue, keeps do default as given and sets the result.
struct FrameHookLog {
  struct Stop {
    bool doDefault = false;
    uint64_t result = 0;
  };
  std::vector<std::string> calls;
  std::map<std::string, Stop> stops;
  // Called first in every slot, with its name.
  std::function<void(const std::string&, UlvHookInfo&)> onCall;
  // Called with the hits in OnSimplePickResult, after Record.
  std::function<void(std::multimap<double, UlvSimpleSelection>&)> onHits;

  void Record(const char* slot, UlvHookInfo& info) {
    calls.push_back(slot);
    if (onCall) onCall(slot, info);
    auto it = stops.find(slot);
    if (it == stops.end()) return;
    info.m_bContinue = false;
    info.m_bDoDefault = it->second.doDefault;
    info.m_u64Result = it->second.result;
  }
  size_t Count(const std::string& slot) const {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), slot));
  }
};

class FrameRecordingDrawObject : public NullDrawObject {
 public:
  explicit FrameRecordingDrawObject(FrameHookLog* log) : m_pLog(log) {}
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new FrameRecordingDrawObject(m_pLog); }
  void OnDrawOverlay(UlvDrawObjectInfo& i) override { m_pLog->Record("OnDrawOverlay", i); }
  void OnDrawTreeThumbnails(UlvDrawObjectInfo& i) override { m_pLog->Record("OnDrawTreeThumbnails", i); }
  void OnBeginDrawModel(UlvDrawObjectInfo& i) override { m_pLog->Record("OnBeginDrawModel", i); }
  void OnDrawInstanceRecord(UlvDrawObjectInfo& i, const UlvInstanceData&, uint32_t) override {
    m_pLog->Record("OnDrawInstanceRecord", i);
  }
  void OnBeginDrawInstanceNode(UlvDrawObjectInfo& i) override { m_pLog->Record("OnBeginDrawInstanceNode", i); }
  void OnEndDrawInstanceRecord(UlvDrawObjectInfo& i, const UlvInstanceData&, const UlvParentInstancePathInfo&,
                               uint64_t) override {
    m_pLog->Record("OnEndDrawInstanceRecord", i);
  }
  void OnEndDrawInstanceNode(UlvDrawObjectInfo& i) override { m_pLog->Record("OnEndDrawInstanceNode", i); }
  void OnSetupBlockColor(UlvDrawObjectInfo& i, bool&, bool&, UlvColorF&) override {
    m_pLog->Record("OnSetupBlockColor", i);
  }
  void OnSetupBlockStipple(UlvDrawObjectInfo& i, uint32_t&, bool&) override {
    m_pLog->Record("OnSetupBlockStipple", i);
  }
  void OnSetupElementColor(UlvDrawObjectInfo& i, uint32_t&, uint32_t&, uint32_t, uint32_t, const UlvInstColorInfo&,
                           const UlvColor&) override {
    m_pLog->Record("OnSetupElementColor", i);
  }
  void OnDrawEdgeElement(UlvDrawObjectInfo& i, const UlvEdgeDispLine&, uint32_t, uint32_t) override {
    m_pLog->Record("OnDrawEdgeElement", i);
  }
  void OnDrawFaceElement(UlvDrawObjectInfo& i, const UlvFaceDispPolygon&, uint32_t, uint32_t) override {
    m_pLog->Record("OnDrawFaceElement", i);
  }
  void OnDrawHighlight(UlvDrawObjectInfo& i, float, std::list<st_SelectedFaceEdge*>&, bool, float) override {
    m_pLog->Record("OnDrawHighlight", i);
  }
  void OnBuildTreeData(UlvDrawObjectInfo& i, std::vector<UlvAssemblyTreeData>&) override {
    m_pLog->Record("OnBuildTreeData", i);
  }
  void OnSimplePickResult(UlvDrawObjectInfo& i, std::multimap<double, UlvSimpleSelection>& hits) override {
    m_pLog->Record("OnSimplePickResult", i);
    if (m_pLog->onHits) m_pLog->onHits(hits);
  }

 private:
  FrameHookLog* m_pLog;
};

class FrameRecordingViewAction : public NullViewAction {
 public:
  explicit FrameRecordingViewAction(FrameHookLog* log) : m_pLog(log) {}
  UlvViewAction* CreateForView(UlvViewActionInfo&) override { return new FrameRecordingViewAction(m_pLog); }
  void OnDrawFinished(UlvViewActionInfo& i) override { m_pLog->Record("OnDrawFinished", i); }

 private:
  FrameHookLog* m_pLog;
};

// Frames of a view whose hooks record into m_log.
class HookedFrameTest : public FrameTest {
 protected:
  void InstallHooks() override {
    m_pSpace->SetDrawObject({new FrameRecordingDrawObject(&m_log)});
    m_pSpace->SetViewAction({new FrameRecordingViewAction(&m_log)});
  }

  FrameHookLog m_log;
};

}  // namespace ulv::test
