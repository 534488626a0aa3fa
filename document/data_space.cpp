#include "document/data_space.h"

#include "document/model_status.h"
#include "document/view_status.h"
#include "foundation/text_encoding.h"
#include "storage/storage_context.h"

namespace ulv {

namespace {

// The language UlvSetLocale finds belongs to the data space's status record.
[[maybe_unused]] const bool s_bLanguageSinkInstalled = [] {
  SetLocaleLanguageSink([](uint16_t languageId) { UlvDataSpace::GetStatus().SetLanguage(languageId); });
  return true;
}();

// What storage reads of the live data space, forwarded to its own members.
class DataSpaceStorageContext final : public UlvStorageContext {
 public:
  explicit DataSpaceStorageContext(const UlvDataSpace* dataSpace) : m_pDataSpace(dataSpace) {}
  bool IsUndoing() const override { return m_pDataSpace->IsUndoing(); }
  int32_t GetCurBaseSnapShot() const override { return m_pDataSpace->GetCurBaseSnapShot(); }
  bool IsForceDisableMapping() const override { return UlvDataSpace::GetStatus().IsForceDisableMapping(); }
  uint32_t GetAvairableStackForUlvBase() const override {
    return UlvDataSpace::GetStatus().GetAvairableStackForUlvBase();
  }

 private:
  const UlvDataSpace* m_pDataSpace;
};

}  // namespace

UlvDataSpace::~UlvDataSpace() {
  for (UlvDataSpace* snapShot : m_vSnapShot) delete snapShot;
  m_vSnapShot.clear();
  for (UlvViewStatus* view : m_setView) delete view;
  m_setView.clear();
  for (UlvModelStatus* model : m_setModel) delete model;
  m_setModel.clear();
  // Storage reads this data space up to here; then it reads the defaults.
  if (m_bLive) UlvSetStorageContext(nullptr);
}

UlvDataSpace* UlvDataSpace::GetInstance() {
  static UlvDataSpace* const s_pInstance = [] {
    static UlvDataSpace s_instance;
    // Lives as long as the process: storage may read it until the data
    // space's destructor takes it out again.
    static const DataSpaceStorageContext* const s_pContext = new DataSpaceStorageContext(&s_instance);
    s_instance.m_bLive = true;
    UlvSetStorageContext(s_pContext);
    return &s_instance;
  }();
  return s_pInstance;
}

UlvDataSpaceStatus& UlvDataSpace::GetStatus() { return GetInstance()->m_status; }

UlvDrawStatus& UlvDataSpace::GetDrawStatus() { return GetInstance()->m_drawStatus; }

void UlvDataSpace::SetGetOutOfCoreDataFunc(uint8_t key, UlvGetOutOfCoreDataFunc func) {
  m_aGetOutOfCoreDataFunc[key] = func;
}

void UlvDataSpace::SetAllPositionFunc(uint32_t row, uint8_t key, UlvGetAllPositionFunc func) {
  if (row < s_iPositionFuncRowNum) m_aGetAllPositionFunc[row][key] = func;
}

void UlvDataSpace::SetReplaceAllPositionFunc(uint32_t row, uint8_t key, UlvReplaceAllPositionFunc func) {
  if (row < s_iPositionFuncRowNum) m_aReplaceAllPositionFunc[row][key] = func;
}

void UlvDataSpace::AddOpenModelStatus(UlvModelStatus* model) {
  if (model) m_setModel.insert(model);
}

bool UlvDataSpace::RemoveOpenModelStatus(UlvModelStatus* model) { return m_setModel.erase(model) != 0; }

void UlvDataSpace::AddOpenViewStatus(UlvViewStatus* view) {
  if (view) m_setView.insert(view);
}

bool UlvDataSpace::RemoveOpenViewStatus(UlvViewStatus* view) { return m_setView.erase(view) != 0; }

}  // namespace ulv
