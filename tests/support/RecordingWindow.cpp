/*
 * Keeps the contents of a main window's controls in plain fields and logs the operations on them
 * as text. Apart from CloseRequested, the methods call Record first, which runs the `before` hook
 * and then appends to `events`; only afterwards does the field change. A hook that throws
 * therefore leaves both the log and the fields as they were. Notes are stored by entry text, not
 * by row.
 */
#include "tests/support/RecordingWindow.h"

#include <stdexcept>

#include "tests/support/TestSupport.h"

namespace testing_support {

void RecordingWindow::Record(const std::string& op, std::u16string_view value) {
  if (before) before(op);
  // An empty value logs the bare name: clearing Edit4 gives "Edit4", setting it to "0 Kb" gives
  // "Edit4=0 Kb".
  events.push_back(value.empty() ? op : op + "=" + B(value));
}

std::u16string RecordingWindow::Edit1Text() {
  Record("Edit1.Text");
  return edit1;
}

void RecordingWindow::SetEdit2Text(std::u16string_view text) {
  Record("Edit2", text);
  edit2 = text;
}

void RecordingWindow::SetEdit3Text(std::u16string_view text) {
  Record("Edit3", text);
  edit3 = text;
}

void RecordingWindow::SetEdit4Text(std::u16string_view text) {
  Record("Edit4", text);
  edit4 = text;
}

void RecordingWindow::ListBox1Add(const std::u16string& entry) {
  Record("ListBox1.Add", entry);
  list.push_back(entry);
}

void RecordingWindow::ListBox1Assign(const rtl::StringList& entries) {
  Record("ListBox1.Assign");
  list = entries;
  notes.clear();
}

int RecordingWindow::ListBox1Count() {
  Record("ListBox1.Count");
  return static_cast<int>(list.size());
}

std::u16string RecordingWindow::ListBox1Item(int index) {
  Record("ListBox1.Item");
  return list.at(static_cast<std::size_t>(index));
}

void RecordingWindow::ListBox1DeleteAt(int index) {
  Record("ListBox1.DeleteAt", U(std::to_string(index)));
  // Checked after recording, so a refused delete still shows in `events`. With two entries, 0 and
  // 1 pass; -1 and 2 throw.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
    throw std::out_of_range("List index out of bounds");
  }
  // The note goes first, because its key is read from the row about to be erased. Rows with equal
  // text share one note.
  notes.erase(list.at(static_cast<std::size_t>(index)));
  list.erase(static_cast<std::size_t>(index));
}

void RecordingWindow::ListBox1Refresh() { Record("ListBox1.Refresh"); }

void RecordingWindow::ListBox1SetNote(int index, std::u16string_view note) {
  Record("ListBox1.SetNote", std::u16string(note));
  notes[list.at(static_cast<std::size_t>(index))] = note;
}

void RecordingWindow::KeepAnswering() { Record("KeepAnswering"); }

// Not recorded: the run asks before each file and at every answer.
bool RecordingWindow::CloseRequested() { return close_requested; }

void RecordingWindow::Gauge1SetMaxValue(int value) {
  Record("Gauge1.MaxValue", U(std::to_string(value)));
  gauge_max = value;
}

void RecordingWindow::Gauge1SetProgress(int value) {
  Record("Gauge1.Progress", U(std::to_string(value)));
  gauge_progress = value;
  gauge_history.push_back(value);
}

void RecordingWindow::ShowMessage(std::u16string_view text) {
  Record("Message", text);
  messages.emplace_back(text);
}

}  // namespace testing_support
