// Document tests over real containers: the sample model written into a
// test's temporary folder and opened through the data space. Whatever a test
// leaves open is closed at its end.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/data_space_event_listener.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "document/view_status.h"
#include "platform/cstring.h"
#include "tests/support/sample_model.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {

class DocumentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    m_pSpace->CloseAllView();
    m_pSpace->CloseAllModel();
  }

  // The sample model written at name in the test's folder.
  CString WriteSample(const std::string& name, SampleModelPositions* at = nullptr) {
    const std::string path = m_dir.File(name);
    std::string error;
    EXPECT_TRUE(WriteSampleModel(CString(path.c_str()), at, &error)) << error;
    return CString(path.c_str());
  }
  // Opens the model at path read-only into views; null on failure.
  UlvModelStatus* Open(const CString& path, const std::set<UlvViewStatus*>& views = {},
                       const UlvOpenModelOption& option = UlvOpenModelOption()) {
    UlvModelStatus* model = nullptr;
    const int32_t result = m_pSpace->OpenModel(path, views, option, &model);
    EXPECT_EQ(result, 0) << path.GetString();
    return result == 0 ? model : nullptr;
  }

  UlvDataSpace* m_pSpace = UlvDataSpace::GetInstance();
  TempDir m_dir;
};

// A listener that writes down what it is told, as lines.
class RecordingListener : public UlvDataSpaceEventListener {
 public:
  RecordingListener(std::vector<std::string>* log, const char* name) : m_pLog(log), m_name(name) {}
  void OnModelOpened(UlvModelStatus*, const CString& fileName, const CString& text, int64_t number) override {
    const std::string path = fileName.GetString();
    m_pLog->push_back(m_name + " opened " + path.substr(path.rfind('/') + 1) + " " + text.GetString() + " " +
                      std::to_string(number));
  }
  void OnModelClosing(UlvModelStatus* model) override {
    const std::string path = model->GetFileName().GetString();
    m_pLog->push_back(m_name + " closing " + path.substr(path.rfind('/') + 1));
  }
  void OnReserved3() override {}
  void OnReserved4() override {}
  void OnReserved5() override {}
  void OnReserved6() override {}

 private:
  std::vector<std::string>* m_pLog;
  std::string m_name;
};

}  // namespace ulv::test
