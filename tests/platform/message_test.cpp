/*
 * Checks where ShowMessageBox sends its text. By default a line goes to standard error, prefixed
 * with the caption if there is one, and the bare text goes to the sink. A host handler gets text
 * and caption instead, and standard error stays empty.
 */
#include "platform/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulv::plat {
namespace {

TEST(MessageTest, DefaultGoesToSinkAndStandardError) {
  std::vector<std::string> sunk;
  SetDefaultMessageSink([&](const char* text) { sunk.emplace_back(text); });
  testing::internal::CaptureStderr();
  ShowMessageBox("Fail to create file");
  ShowMessageBox("Incompatible file", "Viewer");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Fail to create file\nViewer: Incompatible file\n");
  EXPECT_EQ(sunk, (std::vector<std::string>{"Fail to create file", "Incompatible file"}));
  // The sink refers to the local vector, so it must not stay installed after the test.
  SetDefaultMessageSink(nullptr);
}

TEST(MessageTest, HostHandlerReplacesDefault) {
  std::vector<std::string> shown;
  SetMessageBoxHandler([&](const char* text, const char* caption) { shown.push_back(std::string(caption) + "|" + text); });
  testing::internal::CaptureStderr();
  ShowMessageBox("Incompatible file");
  // Nulls must arrive as empty strings, since the handler builds a std::string from the caption.
  ShowMessageBox(nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(shown, (std::vector<std::string>{"|Incompatible file", "|"}));
  SetMessageBoxHandler(nullptr);  // back to the default
  testing::internal::CaptureStderr();
  ShowMessageBox("again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "again\n");
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace ulv::plat
