// The found-files list and the figure fields as a run drives them: what
// the screen shows while the run holds the thread, and the keyboard.
#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;

namespace {

// Watches the screen on a thread of its own while a run holds the GUI
// thread: once the tool has been called `calls` times, looks until `look`
// says it sees what it waits for, or `ms` have passed since.
template <typename Look>
std::thread WatchOnceCalled(const testing_support::ToolFolder& tool, std::size_t calls, int ms,
                            Look look) {
  return std::thread([&tool, calls, ms, look] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tool.Calls().size() < calls && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!look() && std::chrono::steady_clock::now() < until) {
    }
  });
}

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

// During a run the list is drawn at most ten times a second; a removal it
// did not draw at once is on screen while the next tool works.
TEST_F(ListOnScreen, DuringARunTheScreenCatchesUpWhileTheToolWorks) {
  for (int i = 0; i < 3; ++i) {
    dir_.Write("photos/" + std::to_string(i) + ".jpg", testing_support::PhotoBytes(500, 'x'));
  }
  TypeInto(form().Edit1, testing_support::U(dir_ / "photos"));
  const testing_support::ScopedEnv delays("VELMORA_FAKE_DELAY_MS", "0,0,1500");
  int rows_while_the_last_tool_works = -1;
  // Within the last tool's one and a half seconds: the first two rows gone.
  std::thread watcher = WatchOnceCalled(tool_, 3, 1000, [&] {
    rows_while_the_last_tool_works = RowsWithText(Shown(), list()->rowHeight());
    return rows_while_the_last_tool_works == 1;
  });
  Click(form().Button2);
  watcher.join();
  EXPECT_EQ(rows_while_the_last_tool_works, 1);
  EXPECT_EQ(tool_.Calls().size(), 3u);
}

struct LookAlikeCase {
  const char16_t* name;
  const char16_t* shown;  // as drawn and as a screen reader hears it
  friend void PrintTo(const LookAlikeCase& c, std::ostream* out) {
    *out << testing_support::B(c.shown);
  }
};

// Names that read alike, or like nothing, unless written out: a line feed,
// bytes that are not UTF-8 beside a real replacement character, invisible
// and unusual spaces, a trailing blank, a lone surrogate.
const std::vector<LookAlikeCase> kLookAlikes = {
    {u"ab.jpg", u"ab.jpg"},
    {u"a b.jpg", u"a b.jpg"},
    {u"a\nb.jpg", u"a\\u000Ab.jpg"},
    {u"a\tb.jpg", u"a\\u0009b.jpg"},
    {u"caf\xDCE9.jpg", u"caf\\xE9.jpg"},
    {u"caf\xDCE8.jpg", u"caf\\xE8.jpg"},
    {u"caf\uFFFD.jpg", u"caf\uFFFD.jpg"},
    {u"caf\\xE9.jpg", u"caf\\xE9.jpg"},  // the same letters as text
    {u"a\u00A0b.jpg", u"a\\u00A0b.jpg"},
    {u"a\u200Bb.jpg", u"a\\u200Bb.jpg"},
    {u"b.jpg", u"b.jpg"},
    {u"b.jpg ", u"b.jpg\\u0020"},
    {u"d\x7F.jpg", u"d\\u007F.jpg"},
    {u"\xD800.jpg", u"\\uD800.jpg"},
    {u"\U0001F600.jpg", u"\U0001F600.jpg"},
    {u"\U000F0000.jpg", u"\\U000F0000.jpg"},
};

// Different entries never look alike on screen; the entries themselves,
// what the timer copies into the path field, stay exact.
TEST_F(ListOnScreen, DifferentEntriesNeverLookAlike) {
  rtl::StringList entries;
  for (const auto& c : kLookAlikes) entries.push_back(std::u16string(u"/photos/") + c.name);
  form().ListBox1->Items.Assign(entries);
  form().ListBox1->Refresh();
  const QImage shown = Shown();
  std::vector<QImage> rows;
  for (int row = 0; row < static_cast<int>(kLookAlikes.size()); ++row) {
    rows.push_back(shown.copy(list()->rowRect(row)));
  }
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    EXPECT_EQ(accessible->child(row)->text(QAccessible::Name),
              QS(std::u16string(u"/photos/") + kLookAlikes[i].shown));
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(rows[i] == rows[j]) << "rows " << j << " and " << i << " look alike";
    }
  }
  for (int row : {2, 4}) {
    SelectRow(row);
    Eventually([&] { return form().Edit1->Text() == entries[static_cast<std::size_t>(row)]; },
               1000);
    EXPECT_EQ(form().Edit1->Text(), entries[static_cast<std::size_t>(row)]);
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
  Eventually([&] { return Q<QLineEdit>(form().Edit2)->text() == QString("50000 bytes"); }, 1000);
  EXPECT_EQ(Q<QLineEdit>(form().Edit2)->text(), QString("50000 bytes"));
}

// A run sets the size before, runs the tool for a while, sets the size
// after, and so on, with no event handled in between. A field that is drawn
// draws the other with it, so the two figures on screen always belong
// together: never the size before of one file beside the size after of a
// later one.
TEST_F(GuiTest, BothFiguresAreDrawnWheneverEitherIs) {
  QLineEdit* before = Q<QLineEdit>(form().Edit2);
  QLineEdit* after = Q<QLineEdit>(form().Edit3);
  const auto text = [](int bytes) { return testing_support::U(std::to_string(bytes)) + u" bytes"; };
  unsigned random = 20261216;
  int draws = 0;
  for (int file = 1; file <= 60; ++file) {
    for (widgets::TEdit* field : {form().Edit2, form().Edit3}) {
      const QString shown_before = before->text(), shown_after = after->text();
      field->SetText(text(field == form().Edit2 ? file * 1000 : file * 1000 - 100));
      if (before->text() == shown_before && after->text() == shown_after) continue;
      ++draws;
      ASSERT_EQ(before->text().toStdString(), testing_support::B(form().Edit2->Text()))
          << "file " << file;
      ASSERT_EQ(after->text().toStdString(), testing_support::B(form().Edit3->Text()))
          << "file " << file;
      // The tool's time, and the next file's start, vary.
      random = random * 1103515245 + 12345;
      std::this_thread::sleep_for(std::chrono::milliseconds(random % 60));
    }
    random = random * 1103515245 + 12345;
    std::this_thread::sleep_for(std::chrono::milliseconds(random % 40));
  }
  EXPECT_GT(draws, 4);
}

struct SlowToolCase {
  const char* label;
  std::vector<int> sizes;  // of the files of the folder "photos"; one: a single file run
  const char* delays;      // of the tool calls of the watched run
  // What Edit2 and Edit3 must show while the watched run's last tool runs.
  const char16_t* edit2;
  const char16_t* edit3;
  friend void PrintTo(const SlowToolCase& c, std::ostream* out) { *out << c.label; }
};

class FiguresWhileTheToolRuns : public GuiTest, public ::testing::WithParamInterface<SlowToolCase> {
 protected:
  QImage Window() {
    return QGuiApplication::primaryScreen()->grabWindow(Q(&form())->winId()).toImage();
  }
  QImage Field(const QImage& window, const widgets::TEdit* edit) {
    const QPoint at = Q(edit)->mapTo(Q(&form()), QPoint(0, 0));
    return window.copy(QRect(at, Q(edit)->size()));
  }
  // The field as it looks showing `text`, drawn by itself.
  QImage FieldShowing(widgets::TEdit* edit, const std::u16string& text) {
    edit->SetText(text);
    edit->Refresh();
    return Field(Window(), edit);
  }
};

// A figure the user waits in front of is on screen: the first total of a
// run that follows another, and the totals set just before a tool that
// takes its time, while the tool runs.
TEST_P(FiguresWhileTheToolRuns, AreOnScreen) {
  const SlowToolCase& c = GetParam();
  std::string typed = dir_ / "photos";
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    typed = dir_.Write("photos/" + std::to_string(i) + ".jpg",
                       testing_support::PhotoBytes(c.sizes[i], 'x'));
  }
  if (c.sizes.size() > 1) typed = dir_ / "photos";
  TypeInto(form().Edit1, testing_support::U(typed));
  Click(form().Button2);  // an earlier run, quick
  const std::size_t earlier = tool_.Calls().size();

  // The fields as they look showing the figures, drawn before the run, and
  // then as the earlier run left them: the run must draw its own.
  const std::u16string left2 = form().Edit2->Text();
  const std::u16string left3 = form().Edit3->Text();
  const QImage edit2 = FieldShowing(form().Edit2, c.edit2);
  const QImage edit3 = FieldShowing(form().Edit3, c.edit3);
  ASSERT_FALSE(FieldShowing(form().Edit2, left2) == edit2 &&
               FieldShowing(form().Edit3, left3) == edit3);

  // While the watched run's last tool runs, the screen until it shows them.
  std::string quick_earlier;  // the tool counts its calls from the first
  for (std::size_t i = 0; i < earlier; ++i) quick_earlier += "0,";
  const testing_support::ScopedEnv delays("VELMORA_FAKE_DELAY_MS", quick_earlier + c.delays);
  QImage during;
  // Its last figures stay only while the tool runs: the run's end changes
  // the after-size.
  std::thread watcher = WatchOnceCalled(tool_, earlier + c.sizes.size(), 20000, [&] {
    during = Window();
    return Field(during, form().Edit2) == edit2 && Field(during, form().Edit3) == edit3;
  });
  Click(form().Button2);
  watcher.join();
  ASSERT_FALSE(during.isNull());
  EXPECT_TRUE(Field(during, form().Edit2) == edit2)
      << "Edit2 did not show " << testing_support::B(c.edit2);
  EXPECT_TRUE(Field(during, form().Edit3) == edit3)
      << "Edit3 did not show " << testing_support::B(c.edit3);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FiguresWhileTheToolRuns,
    ::testing::Values(
        SlowToolCase{"single_file_after_an_earlier_run", {49500}, "1500", u"49400 bytes", u""},
        SlowToolCase{"second_file_after_a_quick_first",
                     {3000, 3000},
                     "0,1500",
                     u"5800 bytes",
                     u"2800 bytes"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
