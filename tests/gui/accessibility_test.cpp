// What a screen reader learns of the windows through Qt's accessibility
// interface.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <optional>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;
using testing_support::PhotoBytes;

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

// A row left as it was says why, as its tooltip and to a screen reader as
// its description; rows the run removed before it leave its note on it,
// and a row with nothing to say shows no tooltip.
TEST_F(GuiTest, RowsLeftSayWhyAsTheirTooltipAndDescription) {
  dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(2000, 'b'));
  dir_.Write("photos/sub/c.jpg", PhotoBytes(1000, 'c'));
  {
    const testing_support::ScopedEnv refuse("VELMORA_FAKE_REFUSE", "b.png,c.jpg");
    const testing_support::ScopedEnv error("VELMORA_FAKE_ERROR", "c.jpg=Corrupted JPEG image");
    TypeInto(form().Edit1, testing_support::U(dir_ / "photos"));
    Click(form().Button2);
  }
  ASSERT_EQ(list()->count(), 2);
  QAccessibleInterface* accessible = Accessible(form().ListBox1);
  ASSERT_NE(accessible, nullptr);
  const auto tooltip_of = [this](int row) {
    const QPoint at = list()->rowRect(row).center();
    QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list()->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  for (int row = 0; row < 2; ++row) {
    const QString expected =
        list()->text(row).ends_with(u"c.jpg")
            ? QString::fromUtf8(
                  "Left as it was: damaged or cut-off photo (exiftool: "
                  "\u201CCorrupted JPEG image\u201D)")
            : QString("Left as it was: file the tool did not clean (it ended with status 1)");
    EXPECT_EQ(accessible->child(row)->text(QAccessible::Description), expected) << row;
    EXPECT_EQ(tooltip_of(row), expected) << row;
  }
  QToolTip::hideText();
  // Listed again, the rows have nothing to say.
  Click(form().Button5);
  ASSERT_GT(list()->count(), 0);
  EXPECT_EQ(accessible->child(0)->text(QAccessible::Description), QString());
  EXPECT_EQ(tooltip_of(0), QString());
}

// The tooltip on screen: its text, and where it is; none when hidden.
struct ShownTip {
  QString text;
  QRect where;
};
std::optional<ShownTip> Tip() {
  if (!QToolTip::isVisible()) return std::nullopt;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->inherits("QTipLabel") && top->isVisible())
      return ShownTip{QToolTip::text(), top->geometry()};
  }
  return std::nullopt;
}

// A row left as it was that the user selects, by the keyboard or a click,
// shows its reason beside it, wherever the pointer is; a row with nothing
// to say, or the focus leaving the list, takes it away.
TEST_F(GuiTest, SelectedRowLeftShowsWhyBesideIt) {
  dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(2000, 'b'));
  dir_.Write("photos/sub/c.jpg", PhotoBytes(1000, 'c'));
  {
    const testing_support::ScopedEnv refuse("VELMORA_FAKE_REFUSE", "b.png,c.jpg");
    TypeInto(form().Edit1, testing_support::U(dir_ / "photos"));
    Click(form().Button2);
  }
  ASSERT_EQ(list()->count(), 2);
  const QString why = "Left as it was: file the tool did not clean (it ended with status 1)";
  const auto beside = [this](int row, const QRect& tip) {
    const QRect at(list()->viewport()->mapToGlobal(list()->rowRect(row).topLeft()),
                   list()->rowRect(row).size());
    return tip.top() >= at.top() && tip.top() <= at.bottom() + 3 * at.height();
  };
  // The focus moves, and leaves, only in the active window.
  Q(&form())->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Q(&form())));
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Down);
  ASSERT_EQ(list()->selectedRow(), 0);
  ASSERT_TRUE(Eventually([] { return Tip().has_value(); }, 1000));
  EXPECT_EQ(Tip()->text, why);
  EXPECT_TRUE(beside(0, Tip()->where)) << Tip()->where.top();
  QTest::keyClick(list(), Qt::Key_Down);
  ASSERT_EQ(list()->selectedRow(), 1);
  QTest::qWait(400);  // past the moment a key press would have hidden it
  ASSERT_TRUE(Tip().has_value());
  EXPECT_TRUE(beside(1, Tip()->where)) << Tip()->where.top();
  // The focus elsewhere: the reason goes with it.
  Q(form().Edit1)->setFocus();
  ASSERT_TRUE(Eventually([] { return !Tip().has_value(); }, 1000));
  SelectRow(0);
  ASSERT_TRUE(Eventually([] { return Tip().has_value(); }, 1000));
  EXPECT_EQ(Tip()->text, why);
  // Listed again, the rows have nothing to say.
  list()->setSelectedRow(-1);
  TypeInto(form().Edit1, testing_support::U(dir_ / "photos"));
  Click(form().Button5);
  ASSERT_TRUE(Eventually([] { return !Tip().has_value(); }, 1000));
  ASSERT_EQ(list()->count(), 3);
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Home);
  EXPECT_FALSE(Tip().has_value());  // a note would be on screen at once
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
