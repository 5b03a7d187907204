#include "tests/gui/GuiFixture.h"

#include <QApplication>
#include <QLineEdit>

namespace gui_testing {

GuiTest::GuiTest() {
  widgets::testing::SetMessageBoxHook(
      [this](widgets::testing::BoxKind kind, std::u16string_view text) {
        boxes_.push_back({kind, std::u16string(text)});
        if (while_box_is_up_) while_box_is_up_();
      });
  widgets::testing::SetFolderDialogHook([this](std::u16string_view) {
    EXPECT_FALSE(folder_answers_.empty()) << "an unexpected folder dialog";
    if (folder_answers_.empty()) return std::optional<std::u16string>();
    auto answer = folder_answers_.front();
    folder_answers_.pop_front();
    return answer;
  });
  widgets::testing::SetOpenUrlHook(
      [this](std::u16string_view url) { opened_urls_.emplace_back(url); });

  windows_.emplace();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(Q(&form())));
}

GuiTest::~GuiTest() {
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

void GuiTest::SelectRow(int row) {
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(row).center());
}

void GuiTest::DoubleClickRow(int row) {
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(row).center());
}

}  // namespace gui_testing
