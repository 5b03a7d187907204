// The program's two windows, made as the program entry makes them, in a
// working directory of their own with the stand-in tool in it. Message
// boxes, the folder chooser and the browser are answered through the
// layer's test hooks and recorded.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QTest>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtl/StringList.h"
#include "tests/support/ProgramWindows.h"
#include "tests/support/TestSupport.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "widgets/Forms.h"
#include "widgets/Testing.h"
#include "widgets/qt/RowList.h"

namespace gui_testing {

template <typename T = QWidget>
T* Q(const widgets::TControl* control) {
  return static_cast<T*>(control->Handle());
}

inline QString QS(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Handles events until `done` holds, for `ms` at most; says whether it
// came. (Qt's QTRY_ macros tell QTest, which a GoogleTest run does not
// read: one that failed would end the test early, as passed.)
template <typename Condition>
bool Eventually(Condition done, int ms = 1000) {
  return QTest::qWaitFor(done, ms);
}

// Handles every event posted so far, and what they lead to, outside any
// run: what a test waits for before it says that something did not happen.
// A marker posted behind them comes back once they are handled; one that
// comes back during a run (which one of them began) is posted again.
inline bool EverythingPostedHandled(int ms = 5000) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < ms) {
    // Shared: a marker that comes back after we gave up has somewhere to write.
    const auto came = std::make_shared<std::pair<bool, bool>>(false, false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [came] {
          *came = {true, widgets::Application->IsBusy()};
        },
        Qt::QueuedConnection);
    if (!QTest::qWaitFor([&came] { return came->first; },
                         static_cast<int>(ms - std::min<qint64>(waited.elapsed(), ms)))) {
      return false;
    }
    if (!came->second) return true;
  }
  return false;
}

struct Box {
  widgets::testing::BoxKind kind;
  std::u16string text;
  bool operator==(const Box&) const = default;
  friend void PrintTo(const Box& box, std::ostream* out) {
    *out << (box.kind == widgets::testing::BoxKind::kError ? "error: " : "message: ")
         << testing_support::B(box.text);
  }
};

inline Box Message(std::u16string text) {
  return {widgets::testing::BoxKind::kMessage, std::move(text)};
}
inline Box Error(std::u16string text) {
  return {widgets::testing::BoxKind::kError, std::move(text)};
}

// A dark desktop palette: Adwaita's dark colours, as a dark GTK theme gives
// them to Qt.
QPalette DarkPalette();

class GuiTest : public ::testing::Test {
 protected:
  GuiTest();
  ~GuiTest() override;

  ui::TForm5& form() { return *ui::Form5; }
  ui::TForm1& about() { return *ui::Form1; }
  widgets::qt::RowList* list() { return Q<widgets::qt::RowList>(form().ListBox1); }

  // User actions on the real widgets.
  void Click(const widgets::TControl* control);
  void TypeInto(const widgets::TEdit* edit, const std::u16string& text);
  void PressEnter(const widgets::TEdit* edit);
  void SelectRow(int row);  // a single click on the entry
  void DoubleClickRow(int row);
  rtl::StringList ListEntries() { return list()->rows(); }
  // Handles events until Timer1 has ticked `ticks` times more; says
  // whether it did within a second a tick. What a tick would do has had its
  // chance by then, which a fixed wait only hopes for.
  bool WaitForTicks(int ticks);

  testing_support::ToolFolder tool_;
  testing_support::TempDir& dir_ = tool_.dir;
  std::vector<Box> boxes_;                 // every box, in order
  std::function<void()> while_box_is_up_;  // run inside each box, if set
  std::deque<std::optional<std::u16string>> folder_answers_;
  std::vector<std::u16string> opened_urls_;

 private:
  std::optional<testing_support::ProgramWindows> windows_;
};

}  // namespace gui_testing
