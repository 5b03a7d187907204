// What a screen reader learns of the windows through Qt's accessibility
// interface.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QGuiApplication>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;

namespace {

// Qt caches and owns the interface it returns, so callers must not delete it. The result can be
// null, hence the ASSERT_NE checks before it is used.
QAccessibleInterface* Accessible(const widgets::TControl* control) {
  return QAccessible::queryAccessibleInterface(Q(control));
}

TEST_F(GuiTest, GaugeIsAProgressBarWithItsValue) {
  form().Gauge1->SetProgress(42);
  QAccessibleInterface* gauge = Accessible(form().Gauge1);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
  EXPECT_EQ(gauge->text(QAccessible::Name), "Progress bar indicator");
  // The same progress is read in two forms: as text with a percent sign, and below as the plain
  // number 42 within 0 to 100.
  EXPECT_EQ(gauge->text(QAccessible::Value), "42%");
  ASSERT_NE(gauge->valueInterface(), nullptr);
  EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), 42);
  EXPECT_EQ(gauge->valueInterface()->minimumValue().toInt(), 0);
  EXPECT_EQ(gauge->valueInterface()->maximumValue().toInt(), 100);
}

TEST_F(GuiTest, ListIsNamedAfterItsGroupAndHasARowPerEntry) {
  form().ListBox1->Items.Assign({u"/photos/a.jpg", u"/photos/b.jpg", u"/photos/c.jpg"});
  // One row is selected so that the loop can tell the states apart: row 1 must report selected,
  // rows 0 and 2 must not.
  form().ListBox1->SetSelected(1, true);
  QAccessibleInterface* list = Accessible(form().ListBox1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "Found files");
  ASSERT_EQ(list->childCount(), 3);
  for (int row = 0; row < 3; ++row) {
    QAccessibleInterface* item = list->child(row);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), QS(form().ListBox1->Items.Strings(row)));
    EXPECT_EQ(item->state().selected, row == 1) << row;
    // indexOfChild() has to undo child(), or a reader could not tell which row it is on.
    EXPECT_EQ(list->indexOfChild(item), row);
  }
  // A row the run removes is gone for the screen reader too.
  form().ListBox1->SetSelected(2, true);
  // Selecting row 2 has replaced the selection of row 1, so just c.jpg goes: three rows become two
  // and b.jpg stays at index 1.
  form().ListBox1->DeleteSelected();
  EXPECT_EQ(list->childCount(), 2);
  // An index past the end must give null, not an interface for the removed row.
  EXPECT_EQ(list->child(2), nullptr);
  EXPECT_EQ(list->child(1)->text(QAccessible::Name), "/photos/b.jpg");
}

// The desktop knows the program by its desktop id; people hear its name.
TEST_F(GuiTest, ProgramIsNamedByItsTitleNotItsDesktopId) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), "org.example.velmora");
  QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->role(), QAccessible::Application);
  EXPECT_EQ(program->text(QAccessible::Name), "Velmora");
}

// Since the links cannot be focused, they are pressed through the accessibility action, with no
// mouse event. The presses must reach the same URL hook as clicks do, once per label and in loop
// order.
TEST_F(GuiTest, AboutWindowLinksAreLinksThatTakeNoFocus) {
  Click(form().Button3);
  for (const widgets::TLabel* label : {about().Label5, about().Label6}) {
    QAccessibleInterface* link = Accessible(label);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QS(label->Caption()));
    EXPECT_FALSE(link->state().focusable);
    ASSERT_NE(link->actionInterface(), nullptr);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(opened_urls_, (std::vector<std::u16string>{u"https://exiftool.org",
                                                       u"https://velmora.example.org/"}));
  // The credits stay plain text.
  EXPECT_EQ(Accessible(about().Label3)->role(), QAccessible::StaticText);
}

}  // namespace
