/*
 * Drives the program's windows as a user would, for GUI tests. The constructor installs hooks that
 * record boxes and opened URLs and answer folder dialogs from a queue, then makes the windows; the
 * helpers send Qt mouse and key events to the widgets behind the controls.
 */
#include "tests/gui/GuiFixture.h"

#include <QApplication>
#include <QLineEdit>

namespace gui_testing {

QPalette DarkPalette() {
  QPalette dark;
  const QColor window(0x35, 0x35, 0x35), text(0xEE, 0xEE, 0xEC), base(0x2D, 0x2D, 0x2D);
  // The Disabled group is not set here, so it keeps the default palette's colours.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, window);
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
    dark.setColor(group, QPalette::Link, QColor(0x78, 0xAE, 0xED));
    dark.setColor(group, QPalette::Light, window.lighter(150));
    dark.setColor(group, QPalette::Mid, window.lighter(120));
    dark.setColor(group, QPalette::Dark, window.darker(150));
  }
  return dark;
}

GuiTest::GuiTest() {
  widgets::testing::SetMessageBoxHook(
      [this](widgets::testing::BoxKind kind, std::u16string_view text) {
        boxes_.push_back({kind, std::u16string(text)});
        // Runs after the box is recorded, so the callback already finds it last in boxes_.
        if (while_box_is_up_) while_box_is_up_();
      });
  widgets::testing::SetFolderDialogHook([this](std::u16string_view) {
    EXPECT_FALSE(folder_answers_.empty()) << "an unexpected folder dialog";
    // EXPECT_FALSE does not stop the run, and front() on an empty deque is undefined.
    if (folder_answers_.empty()) return std::optional<std::u16string>();
    auto answer = folder_answers_.front();
    folder_answers_.pop_front();
    return answer;
  });
  widgets::testing::SetOpenUrlHook(
      [this](std::u16string_view url) { opened_urls_.emplace_back(url); });

  // Made after the hooks, so a box shown during construction is recorded too.
  windows_.emplace();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(Q(&form())));
}

GuiTest::~GuiTest() {
  // The windows go first, while the hooks, which capture this, can still take their calls.
  windows_.reset();
  widgets::testing::SetMessageBoxHook(nullptr);
  widgets::testing::SetFolderDialogHook(nullptr);
  widgets::testing::SetOpenUrlHook(nullptr);
}

void GuiTest::Click(const widgets::TControl* control) {
  QTest::mouseClick(Q(control), Qt::LeftButton);
}

void GuiTest::TypeInto(const widgets::TEdit* edit, const std::u16string& text) {
  auto* line = Q<QLineEdit>(edit);
  line->setFocus();
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, QS(text));
}

void GuiTest::PressEnter(const widgets::TEdit* edit) { QTest::keyClick(Q(edit), Qt::Key_Return); }

bool GuiTest::WaitForTicks(int ticks) {
  widgets::TTimer* timer = form().Timer1;
  const auto original = timer->OnTimer;
  int seen = 0;
  // Counts after the original handler returns, so a counted tick has done its work. It holds
  // references to locals, hence the restore before returning.
  timer->OnTimer = [&](widgets::TObject* sender) {
    if (original) original(sender);
    ++seen;
  };
  // Three ticks get 3000 ms at most.
  const bool ticked = Eventually([&] { return seen >= ticks; }, 1000 * ticks);
  timer->OnTimer = original;
  return ticked;
}

void GuiTest::SelectRow(int row) {
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(row).center());
}

void GuiTest::DoubleClickRow(int row) {
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(row).center());
}

}  // namespace gui_testing
