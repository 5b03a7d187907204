// The found-files list and the figure fields as a run drives them: what
// the screen shows while the run holds the thread, and the keyboard.
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;

namespace {

rtl::StringList Entries(int count) {
  rtl::StringList entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back(u"/photos/day " + testing_support::U(std::to_string(i)) + u".jpg");
  }
  return entries;
}

class ListOnScreen : public GuiTest {
 protected:
  // What the screen shows of the list now: the window as last painted, not
  // painted anew (no events are handled in between).
  QImage Shown() {
    QWidget* window = Q(&form());
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    const QPoint at = list()->viewport()->mapTo(window, QPoint(0, 0));
    return screen.copy(QRect(at, list()->viewport()->size()));
  }
  // The rows of the image that hold text, counted from the top.
  static int RowsWithText(const QImage& image, int row_height) {
    int rows = 0;
    for (int top = 0; top + row_height <= image.height(); top += row_height) {
      bool text = false;
      for (int y = top; y < top + row_height && !text; ++y) {
        for (int x = 0; x < image.width() && !text; ++x) text = qGray(image.pixel(x, y)) < 128;
      }
      rows += text;
    }
    return rows;
  }
};

// The run takes the last entry, removes it and refreshes, with no event
// handled in between: the screen must show the shorter list each time, and
// never an empty one while entries wait.
TEST_F(ListOnScreen, RefreshShowsEachRemovalAtOnceAndNeverABlankList) {
  widgets::TListBox& list_box = *form().ListBox1;
  const int page = list()->viewport()->height() / list()->rowHeight();
  const int count = page * 2 + 5;
  list_box.Items.Assign(Entries(count));
  QTest::qWait(50);  // the first paint, as after "Read path"
  for (int waiting = list_box.Items.Count() - 1; waiting >= 0; --waiting) {
    list_box.SetSelected(waiting, true);
    list_box.DeleteSelected();
    list_box.Refresh();
    const int shown = RowsWithText(Shown(), list()->rowHeight());
    ASSERT_LE(shown, std::min(waiting, page)) << waiting << " entries wait";
    if (waiting == 0) break;
    ASSERT_GE(shown, 1) << waiting << " entries wait, none is shown";
    // The view stays put while entries go from its bottom; once all it
    // showed are gone, it shows a full page again.
    if ((count - waiting) % page == 0) {
      ASSERT_EQ(shown, std::min(waiting, page)) << waiting;
    }
    // The last entry left, the one the run takes next, is on screen.
    ASSERT_FALSE(list()->rowRect(waiting - 1).isEmpty()) << waiting << " entries wait";
  }
}

struct KeyCase {
  const char* label;
  int from;  // the selected row before, -1 for none
  Qt::Key key;
  int to;
  friend void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.label; }
};

class ListKeys : public GuiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ListKeys, MoveTheSelection) {
  const KeyCase& c = GetParam();
  form().ListBox1->Items.Assign(Entries(100));
  form().ListBox1->SetItemIndex(c.from);
  list()->setFocus();
  QTest::keyClick(list(), c.key);
  EXPECT_EQ(form().ListBox1->ItemIndex(), c.to);
  EXPECT_FALSE(list()->rowRect(c.to).isEmpty()) << "the selected row is scrolled into view";
}

INSTANTIATE_TEST_SUITE_P(Keys, ListKeys,
                         ::testing::Values(KeyCase{"down", 3, Qt::Key_Down, 4},
                                           KeyCase{"up", 3, Qt::Key_Up, 2},
                                           KeyCase{"up_at_top", 0, Qt::Key_Up, 0},
                                           KeyCase{"down_at_bottom", 99, Qt::Key_Down, 99},
                                           KeyCase{"down_with_none", -1, Qt::Key_Down, 0},
                                           KeyCase{"end", 0, Qt::Key_End, 99},
                                           KeyCase{"home", 50, Qt::Key_Home, 0},
                                           KeyCase{"page_down_near_end", 95, Qt::Key_PageDown, 99}),
                         [](const auto& info) { return info.param.label; });

TEST_F(GuiTest, FiguresSetInQuickSuccessionEndUpShown) {
  // A run sets the totals faster than they are drawn; the last one set is
  // what the field holds and, once the loop runs, what it shows.
  for (int i = 1; i <= 50; ++i) {
    form().Edit2->SetText(testing_support::U(std::to_string(i * 1000)) + u" bytes");
  }
  EXPECT_EQ(form().Edit2->Text(), u"50000 bytes");
  QTRY_COMPARE_WITH_TIMEOUT(Q<QLineEdit>(form().Edit2)->text(), QString("50000 bytes"), 1000);
}

}  // namespace
