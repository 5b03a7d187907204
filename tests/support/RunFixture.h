// Processing runs through a recording window, each test in a fresh folder
// that is the working directory and holds the stand-in tool (which cuts 100
// bytes off any file that is no JPEG).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ProcessPath.h"
#include "rtl/StringList.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class RunFixture : public ::testing::Test {
 protected:
  void Run(const std::u16string& edit1) {
    window_.edit1 = edit1;
    core::ProcessPath(window_, shared_, limits_);
  }
  std::vector<ToolCall> Calls() { return tool_.Calls(); }
  // The file every tool call opened, in processing order.
  std::vector<std::string> ProcessedFiles() {
    std::vector<std::string> files;
    for (const auto& call : Calls()) files.push_back(call.opened);
    return files;
  }

  ToolFolder tool_;
  TempDir& dir_ = tool_.dir;
  RecordingWindow window_;
  core::SharedWithWindow shared_;
  core::RunLimits limits_;  // the program's, unless a test waits less
  std::u16string& current_path_ = shared_.current_path;
  rtl::StringList& last_listing_ = shared_.last_listing;
  core::ListedFolder& listed_folder_ = shared_.listed_folder;
};

}  // namespace testing_support
