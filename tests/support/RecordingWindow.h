// A main window for the run without any window system: it keeps what the
// controls would show and records every operation in order.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ProcessPath.h"

namespace testing_support {

class RecordingWindow : public core::RunWindow {
 public:
  std::u16string edit1, edit2, edit3, edit4;
  rtl::StringList list;
  std::map<std::u16string, std::u16string> notes;  // by entry, as the list keeps them
  int gauge_max = 100;
  int gauge_progress = 0;
  std::vector<int> gauge_history;        // every Progress set
  std::vector<std::u16string> messages;  // every message box, in order
  std::vector<std::string> events;       // "Op" or "Op=value", in order
  // Called with the operation's name before it acts; a test may throw here.
  std::function<void(const std::string&)> before;
  // What CloseRequested answers; a test may ask for a close from `before`.
  bool close_requested = false;

  std::u16string Edit1Text() override;
  void SetEdit2Text(std::u16string_view text) override;
  void SetEdit3Text(std::u16string_view text) override;
  void SetEdit4Text(std::u16string_view text) override;
  void ListBox1Add(const std::u16string& entry) override;
  void ListBox1Assign(const rtl::StringList& entries) override;
  int ListBox1Count() override;
  std::u16string ListBox1Item(int index) override;
  void ListBox1DeleteAt(int index) override;
  void ListBox1Refresh() override;
  void ListBox1SetNote(int index, std::u16string_view note) override;
  void Gauge1SetMaxValue(int value) override;
  void Gauge1SetProgress(int value) override;
  void KeepAnswering() override;
  bool CloseRequested() override;
  void ShowMessage(std::u16string_view text) override;

 private:
  void Record(const std::string& op, std::u16string_view value = {});
};

}  // namespace testing_support
