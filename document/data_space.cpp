/*
 * Keeps the process's open models and views, links them to each other in both directions, and lets
 * the layers below read that state. GetInstance builds the live data space on first use and
 * installs two context objects through which storage and the out-of-core layer ask it questions.
 * Calls that open, close or unlink drop the snapshots first, then check their arguments and the
 * links, and edit the sets after that; a refusal returns a nonzero code. Listeners run in the
 * middle of opening and closing a model, so m_setOpeningModel and m_setClosingModel track a model
 * that a listener may close meanwhile.
 */
#include "document/data_space.h"

#include <algorithm>

#include "document/data_space_event_listener.h"
#include "document/draw_object.h"
#include "document/model_status.h"
#include "document/render_seam.h"
#include "document/view_action.h"
#include "document/view_interface.h"
#include "document/view_status.h"
#include "foundation/folders.h"
#include "foundation/text_encoding.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/outofcore_context.h"
#include "platform/file.h"
#include "storage/storage_context.h"

namespace ulv {

namespace {

// The language UlvSetLocale finds belongs to the data space's status record.
[[maybe_unused]] const bool s_bLanguageSinkInstalled = [] {
  // Registered during static initialisation, but the data space itself is built only when the sink
  // is called, through GetStatus.
  SetLocaleLanguageSink([](uint16_t languageId) { UlvDataSpace::GetStatus().SetLanguage(languageId); });
  return true;
}();

// What storage reads of the live data space, forwarded to its own members.
class DataSpaceStorageContext final : public UlvStorageContext {
 public:
  explicit DataSpaceStorageContext(const UlvDataSpace* dataSpace) : m_pDataSpace(dataSpace) {}
  bool IsUndoing() const override { return m_pDataSpace->IsUndoing(); }
  int32_t GetCurBaseSnapShot() const override { return m_pDataSpace->GetCurBaseSnapShot(); }
  // GetStatus goes through GetInstance, so this must not be called while GetInstance is still
  // initialising its static: re-entering that initialiser is undefined.
  bool IsForceDisableMapping() const override { return UlvDataSpace::GetStatus().IsForceDisableMapping(); }
  uint32_t GetAvairableStackForUlvBase() const override {
    return UlvDataSpace::GetStatus().GetAvairableStackForUlvBase();
  }

 private:
  // Not owned; the destructor of the data space unhooks this context before the pointer goes
  // stale.
  const UlvDataSpace* m_pDataSpace;
};

// What the out-of-core layer reads of the live data space: the status
// record's modes and ratios, and the open model whose key owner holds a key
// with its copies of the host's tables. Models are looked up on every call.
class DataSpaceOutOfCoreContext final : public UlvOutOfCoreContext {
 public:
  explicit DataSpaceOutOfCoreContext(const UlvDataSpace* dataSpace) : m_pDataSpace(dataSpace) {}
  bool IsRichMemoryMode() const override { return UlvDataSpace::GetStatus().IsRichMemoryMode(); }
  bool IsForbidAutoInactivate() const override { return UlvDataSpace::GetStatus().IsForbidAutoInactivate(); }
  float GetResolutionRatio() const override { return UlvDataSpace::GetStatus().GetResolutionRatio(); }
  double GetResolutionLevelRatio() const override { return UlvDataSpace::GetStatus().GetResolutionLevelRatio(); }
  bool HasModel(uint32_t key) const override { return FindModelStatus(key) != nullptr; }
  // A linear scan that compares key values, not owners. A model without a key owner is passed
  // over, and null means that no open model holds the key.
  UlvModelStatus* FindModelStatus(uint32_t key) const override {
    for (UlvModelStatus* model : m_pDataSpace->GetAllModelStatus()) {
      if (model->GetKey() != nullptr && model->GetKey()->GetKey() == key) return model;
    }
    return nullptr;
  }
  // An unknown key and a key without a factory both give null, so the caller has one case to
  // handle. The two position lookups below work the same way.
  UlvGetOutOfCoreDataFunc GetGetOutOfCoreDataFunc(uint32_t key, uint32_t typeByte) const override {
    const UlvModelStatus* model = FindModelStatus(key);
    return model != nullptr ? model->GetGetOutOfCoreDataFunc(typeByte) : nullptr;
  }
  UlvGetAllPositionFunc GetAllPositionFunc(uint32_t key, uint32_t row, uint32_t attributeKey) const override {
    const UlvModelStatus* model = FindModelStatus(key);
    return model != nullptr ? model->GetAllPositionFunc(row, attributeKey) : nullptr;
  }
  UlvReplaceAllPositionFunc GetReplaceAllPositionFunc(uint32_t key, uint32_t row,
                                                      uint32_t attributeKey) const override {
    const UlvModelStatus* model = FindModelStatus(key);
    return model != nullptr ? model->GetReplaceAllPositionFunc(row, attributeKey) : nullptr;
  }

 private:
  const UlvDataSpace* m_pDataSpace;
};

// Replaces the prototypes in owned by the distinct non-null pointers of
// given, deleting those it no longer holds.
template <class Hook>
void ReplacePrototypes(std::vector<Hook*>& owned, const std::vector<Hook*>& given) {
  // Keeps the given order while dropping nulls and repeats. With owned {A, B} and given {B, null,
  // B, C}, next becomes {B, C} and A alone is deleted.
  std::vector<Hook*> next;
  for (Hook* hook : given) {
    if (hook != nullptr && std::find(next.begin(), next.end(), hook) == next.end()) next.push_back(hook);
  }
  // Compares against next before deleting, so a prototype handed in again survives. A repeated
  // pointer must not enter owned twice, or a later replacement would delete it twice.
  for (Hook* old : owned) {
    if (std::find(next.begin(), next.end(), old) == next.end()) delete old;
  }
  owned = std::move(next);
}

}  // namespace

UlvDataSpace::~UlvDataSpace() {
  // Views close before models, so a model whose views all closed has none left to unlink in
  // CloseModel. The prototypes are deleted after both.
  if (m_bLive) {
    DropOutAllSnapShot();
    CloseAllView();
    CloseAllModel();
    for (UlvViewAction* prototype : m_vViewAction) delete prototype;
    m_vViewAction.clear();
    for (UlvDrawObject* prototype : m_vDrawObject) delete prototype;
    m_vDrawObject.clear();
  }
  for (UlvDataSpace* snapShot : m_vSnapShot) delete snapShot;
  m_vSnapShot.clear();
  // A snapshot copy's records, and whatever a failed close left.
  for (UlvViewStatus* view : m_setView) DestroyViewStatus(view);
  m_setView.clear();
  for (UlvModelStatus* model : m_setModel) delete model;
  m_setModel.clear();
  // The lower layers read this data space up to here; then they read their
  // defaults.
  if (m_bLive) {
    UlvSetOutOfCoreContext(nullptr);
    UlvSetStorageContext(nullptr);
  }
}

UlvDataSpace* UlvDataSpace::GetInstance() {
  static UlvDataSpace* const s_pInstance = [] {
    static UlvDataSpace s_instance;
    // Live as long as the process: the lower layers may read them until the
    // data space's destructor takes them out again.
    static const DataSpaceStorageContext* const s_pStorage = new DataSpaceStorageContext(&s_instance);
    static const DataSpaceOutOfCoreContext* const s_pOutOfCore = new DataSpaceOutOfCoreContext(&s_instance);
    // The destructor closes views and models, deletes the prototypes and unhooks the contexts only
    // when this flag is set.
    s_instance.m_bLive = true;
    UlvSetStorageContext(s_pStorage);
    UlvSetOutOfCoreContext(s_pOutOfCore);
    return &s_instance;
  }();
  return s_pInstance;
}

UlvDataSpaceStatus& UlvDataSpace::GetStatus() { return GetInstance()->m_status; }

UlvDrawStatus& UlvDataSpace::GetDrawStatus() { return GetInstance()->m_drawStatus; }

UlvSimpleSelectionManager& UlvDataSpace::GetSimpleSelectionManager() { return GetInstance()->m_SimpleSelection; }

void UlvDataSpace::SetGetOutOfCoreDataFunc(uint8_t key, UlvGetOutOfCoreDataFunc func) {
  // Models take their copy of the table in OpenModel, so a change here reaches models opened
  // afterwards, not those already open.
  m_aGetOutOfCoreDataFunc[key] = func;
}

void UlvDataSpace::SetAllPositionFunc(uint32_t row, uint8_t key, UlvGetAllPositionFunc func) {
  // A row past the table is ignored without a report. The key needs no such test against a table
  // of 256 entries, being a uint8_t.
  if (row < s_iPositionFuncRowNum) m_aGetAllPositionFunc[row][key] = func;
}

void UlvDataSpace::SetReplaceAllPositionFunc(uint32_t row, uint8_t key, UlvReplaceAllPositionFunc func) {
  if (row < s_iPositionFuncRowNum) m_aReplaceAllPositionFunc[row][key] = func;
}

void UlvDataSpace::SetViewAction(const std::vector<UlvViewAction*>& prototypes) {
  // The data space takes ownership: the host must not delete a prototype it has passed, and one
  // left out of the next call is deleted there.
  ReplacePrototypes(m_vViewAction, prototypes);
}

void UlvDataSpace::SetDrawObject(const std::vector<UlvDrawObject*>& prototypes) {
  ReplacePrototypes(m_vDrawObject, prototypes);
}

void UlvDataSpace::AddEventListener(UlvDataSpaceEventListener* listener) {
  // The list does not filter repeats: a listener added twice is stored twice and needs two
  // removals. Listeners are not owned.
  GetInstance()->m_vListener.push_back(listener);
}

void UlvDataSpace::RemoveEventListener(UlvDataSpaceEventListener* listener) {
  std::vector<UlvDataSpaceEventListener*>& listeners = GetInstance()->m_vListener;
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  // Takes out the first match only, and does not delete the listener.
  if (it != listeners.end()) listeners.erase(it);
}

void UlvDataSpace::AddOpenModelStatus(UlvModelStatus* model) {
  // Registers the record without linking it to any view; null is ignored and a repeat changes
  // nothing.
  if (model) m_setModel.insert(model);
}

// True when the model was registered. The record is not deleted, so it stays with the caller.
bool UlvDataSpace::RemoveOpenModelStatus(UlvModelStatus* model) { return m_setModel.erase(model) != 0; }

void UlvDataSpace::AddOpenViewStatus(UlvViewStatus* view) {
  if (view) m_setView.insert(view);
}

bool UlvDataSpace::RemoveOpenViewStatus(UlvViewStatus* view) { return m_setView.erase(view) != 0; }

// ---------------------------------------------------------------------------
// Models

int32_t UlvDataSpace::OpenModel(const CString& path, const std::set<UlvViewStatus*>& views,
                                const UlvOpenModelOption& option, UlvModelStatus** out) {
  if (DropOutAllSnapShot() != 0) return 2;
  // Every view is checked before anything is linked, so one bad entry refuses the whole call: 5
  // for a null view, 10 for one that is not open.
  for (UlvViewStatus* view : views) {
    if (view == nullptr) return 5;
    if (m_setView.count(view) == 0) return 10;
  }
  m_status.SetLastOpenModelTime();
  for (UlvViewStatus* view : views) UlvResetDrawTimeInfo(view->GetUlvViewInterface());

  // New work containers of managers go to the library's work folder.
  static const bool s_bFileBaseSet = UlvOutOfCoreManager::SetOutOfCoreFileBase(UlvGetWorkUlvPath());
  (void)s_bFileBaseSet;

  auto* key = new UlvOutOfCoreManagerKeyOwner(UlvOutOfCoreManager::GetEmptyManagerKey(
      path, option.m_bWritable ? eOutOfCoreFileWritable : eOutOfCoreFileReadOnly, 1, option.m_pImage,
      option.m_u64ImageSize));
  // Nothing is linked to a view at this point, so deleting the key owner is all the undoing that a
  // failure needs.
  if (UlvOutOfCoreManager::GetInstance(key->GetKey(), CString(), eOutOfCoreFileNew, nullptr, 0) == nullptr) {
    delete key;
    return 30;
  }
  // Placed after the last refusal, so a failed open leaves the simple selection as it was.
  m_SimpleSelection.ResetInstance();

  auto* model = new UlvModelStatus(path, key, views, option.m_bDeleteOnClose, m_aGetAllPositionFunc,
                                   m_aReplaceAllPositionFunc, m_aGetOutOfCoreDataFunc);
  // The model received its views in the constructor; this adds the other direction. CloseModel
  // refuses a model whose links do not match on both sides.
  for (UlvViewStatus* view : views) {
    view->GetModel().insert(model);
    if (UlvViewInterface* v = view->GetUlvViewInterface()) v->AddTreeOfModel(model);
  }
  // A key serves the model only with its factory and all sixteen position
  // functions; the data space's own tables stay as the host set them.
  for (uint32_t k = 0; k < s_iCallbackKeyNum; ++k) {
    // One gap rejects the whole key. If the factory is set but row 2 lacks its replace function,
    // the loop stops after row 2 and the key's factory and all its position functions are cleared
    // below.
    bool complete = model->m_aGetOutOfCoreDataFunc[k] != nullptr;
    for (uint32_t row = 0; row < s_iPositionFuncRowNum && complete; ++row) {
      complete = model->m_aGetAllPositionFunc[row][k] != nullptr && model->m_aReplaceAllPositionFunc[row][k] != nullptr;
    }
    if (complete) continue;
    model->m_aGetOutOfCoreDataFunc[k] = nullptr;
    for (uint32_t row = 0; row < s_iPositionFuncRowNum; ++row) {
      model->m_aGetAllPositionFunc[row][k] = nullptr;
      model->m_aReplaceAllPositionFunc[row][k] = nullptr;
    }
  }

  // Must come before the listeners are told: a listener that calls CloseModel is refused with 20
  // unless the model is in this set.
  m_setModel.insert(model);
  model->InvalidateView();
  // A listener may close the model: those after it then hear of the close
  // only, and the caller gets no model.
  m_setOpeningModel.insert(model);
  NotifyListeners([&](UlvDataSpaceEventListener* listener) {
    if (m_setOpeningModel.count(model) != 0) listener->OnModelOpened(model, path, option.m_csText, option.m_i64Number);
  });
  // CloseModel erases the model from this set too, so a count of 0 means a listener closed it and
  // the pointer is dead. The call still returns 0 then, so a caller has to test *out as well.
  const bool stillOpen = m_setOpeningModel.erase(model) != 0;
  if (out != nullptr) *out = stillOpen ? model : nullptr;
  return 0;
}

int32_t UlvDataSpace::CloseModel(const UlvModelStatus* model) {
  if (DropOutAllSnapShot() != 0) return 5;
  if (model == nullptr) return 10;
  auto found = m_setModel.find(const_cast<UlvModelStatus*>(model));
  // A model whose close is telling the listeners is going already.
  if (found == m_setModel.end() || m_setClosingModel.count(*found) != 0) return 20;
  UlvModelStatus* open = *found;
  // Both directions of each link are checked before any listener hears of the close, so refusals
  // 30 and 40 leave the model open and linked.
  for (UlvViewStatus* view : open->GetView()) {
    if (m_setView.count(view) == 0) return 30;
    if (view->GetModel().count(open) == 0) return 40;
  }
  // While listeners run, the model is still open and readable, and a nested CloseModel on it
  // returns 20 instead of deleting it under this call.
  m_setClosingModel.insert(open);
  NotifyListeners([&](UlvDataSpaceEventListener* listener) { listener->OnModelClosing(open); });
  m_setClosingModel.erase(open);
  m_SimpleSelection.ResetInstance();
  // Edits each view's set of models, not the model's own set of views, so the set being walked
  // does not change.
  for (UlvViewStatus* view : open->GetView()) {
    view->GetModel().erase(open);
    if (UlvViewInterface* v = view->GetUlvViewInterface()) {
      v->ClearSelectionsOfLeavingModel();
      v->RemoveTreeOfModel(open);
    }
  }
  m_setModel.erase(open);
  // Tells an OpenModel still notifying its listeners that this model is gone.
  m_setOpeningModel.erase(open);
  // Releases the manager unless another owner still holds the key.
  delete open->m_pKey;
  // The owner has just been deleted, so the model must not carry the stale pointer into its own
  // destructor.
  open->m_pKey = nullptr;
  // Runs after the key is released, so that the manager can let go of the file first, and before
  // the model is deleted, since the model supplies the file name. The read-only mark comes off
  // because it can block deletion.
  if (open->m_bDeleteOnClose) {
    plat::SetReadOnly(open->GetFileName(), false);
    plat::DeleteFile(open->GetFileName());
  }
  delete open;
  // The cache is kept while any model remains open.
  if (m_setModel.empty()) UlvGetDrawerSeam().ClearStringCache();
  return 0;
}

int32_t UlvDataSpace::CloseAllModel() {
  // Walks a copy because CloseModel erases from m_setModel. A pointer that a listener has closed
  // meanwhile is looked up there before use, so it is not dereferenced.
  const std::set<UlvModelStatus*> models = m_setModel;
  int32_t result = 0;
  for (UlvModelStatus* model : models) {
    // A failure does not stop the loop; the remaining models still get their close, and the result
    // is 10 whatever the single code was.
    if (CloseModel(model) != 0) result = 10;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Views

int32_t UlvDataSpace::OpenView(UlvViewInterface* view, const std::set<UlvModelStatus*>& models) {
  if (DropOutAllSnapShot() != 0) return 5;
  if (view == nullptr) return 10;
  // A view that already has a status record is refused, since replacing the record would leave the
  // old one in m_setView with no view pointing at it.
  if (view->GetViewStatus() != nullptr) return 20;
  for (UlvModelStatus* model : models) {
    if (model == nullptr) return 25;
    if (m_setModel.count(model) == 0) return 30;
  }
  m_SimpleSelection.ResetInstance();
  auto* status = new UlvViewStatus();
  view->SetViewStatus(status);
  // The new view starts from the data space's current draw settings.
  status->m_drawStatus = m_drawStatus;
  status->m_view.Share(view);
  status->m_setModel = models;
  // The status already holds the models; this adds the reverse link that CloseView checks.
  for (UlvModelStatus* model : models) model->GetView().insert(status);
  m_setView.insert(status);
  return 0;
}

int32_t UlvDataSpace::CloseView(const UlvViewStatus* view) {
  if (DropOutAllSnapShot() != 0) return 5;
  if (view == nullptr) return 10;
  auto found = m_setView.find(const_cast<UlvViewStatus*>(view));
  if (found == m_setView.end()) return 20;
  UlvViewStatus* open = *found;
  // The same two-way check as in CloseModel, made before the first change, so 30 and 40 leave the
  // view open.
  for (UlvModelStatus* model : open->GetModel()) {
    if (m_setModel.count(model) == 0) return 30;
    if (model->GetView().count(open) == 0) return 40;
  }
  m_SimpleSelection.ResetInstance();
  // Changes the models' sets of views while walking this view's set of models, which stays
  // untouched. The links must go before the record is deleted, or the models would keep a dangling
  // pointer.
  for (UlvModelStatus* model : open->GetModel()) model->GetView().erase(open);
  m_setView.erase(open);
  DestroyViewStatus(open);
  return 0;
}

void UlvDataSpace::DestroyViewStatus(UlvViewStatus* view) {
  UlvViewInterface* v = view->GetUlvViewInterface();
  // Clears the view's pointer only if it still refers to this record and the record has no
  // m_pSource. A record with a source is deleted without touching the view.
  if (view->m_pSource == nullptr && v != nullptr && v->GetViewStatus() == view) v->SetViewStatus(nullptr);
  delete view;
}

int32_t UlvDataSpace::CloseAllView() {
  // A copy, because CloseView erases from m_setView during the walk.
  const std::set<UlvViewStatus*> views = m_setView;
  int32_t result = 0;
  for (UlvViewStatus* view : views) {
    if (CloseView(view) != 0) result = 10;
  }
  return result;
}

int32_t UlvDataSpace::RemoveModelFromView(UlvViewStatus* view, UlvModelStatus* model) {
  if (DropOutAllSnapShot() != 0) return 5;
  if (view == nullptr || model == nullptr) return 10;
  if (m_setView.count(view) == 0 || m_setModel.count(model) == 0) return 20;
  // Codes 30 to 50 tell the broken links apart: 30 when the view lacks the model, 40 when the
  // model has no views at all, 50 when it has others but not this one.
  if (view->GetModel().count(model) == 0) return 30;
  if (model->GetView().empty()) return 40;
  if (model->GetView().count(view) == 0) return 50;
  m_SimpleSelection.ResetInstance();
  if (UlvViewInterface* v = view->GetUlvViewInterface()) {
    v->ClearSelectionsOfLeavingModel();
    v->RemoveTreeOfModel(model);
  }
  // Only the link is cut: the model stays open even if this was its last view, and closing it
  // remains the caller's decision.
  model->GetView().erase(view);
  view->GetModel().erase(model);
  return 0;
}

void UlvDataSpace::InvalidateView() {
  for (UlvViewStatus* view : m_setView) {
    // A status record without a view interface is skipped.
    if (UlvViewInterface* v = view->GetUlvViewInterface()) v->UlvInvalidate();
  }
}

}  // namespace ulv
