// The main window, driven as a person drives it.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "core/ListFiles.h"
#include "tests/gui/GuiFixture.h"

using namespace gui_testing;
using testing_support::B;
using testing_support::PhotoBytes;
using testing_support::U;

namespace {

// These strings are compared whole against the recorded boxes, so a changed wording or line break
// in the program fails the tests until it is changed here too.
constexpr char16_t kMissing[] = u"Can not find exiftool.exe!";
constexpr char16_t kDone[] = u"Work done!";
// A run that stops short still opens with "Work done!", so it is the second paragraph that tells
// it from a full success. This one is for a run with no tool to call, the next for a path that
// leads to no folder.
constexpr char16_t kNothingHandedOver[] = u"Work done!\n\nNo file was handed to the tool.";
constexpr char16_t kNoFolder[] =
    u"Work done!\n\nNo file was found at that path: it names no folder.";

// One expected control. The name is both the Qt object name to look up and the suffix of the
// generated test's name, so it has to be unique in the table and made of letters, digits and
// underscores.
struct LayoutCase {
  const char* name;
  const char* parent;
  // Position relative to the direct parent, as Qt keeps it, not to the window. Button1 at (14, 32)
  // lies in GroupBox3 at (10, 73), inside GroupBox1 at (6, 4), which puts it at (30, 109) in the
  // window.
  int left, top, width, height;
  const char16_t* caption;  // nullptr: no caption to check
  friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
};

class MainWindowLayout : public GuiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MainWindowLayout, PlacesEachControlAsDesigned) {
  const LayoutCase& c = GetParam();
  // The search goes through the whole widget tree and would find a control in the wrong box as
  // well, so the parent's name is checked separately below.
  auto* widget = Q(&form())->findChild<QWidget*>(c.name);
  ASSERT_NE(widget, nullptr) << c.name;
  EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), c.parent);
  EXPECT_EQ(widget->geometry(), QRect(c.left, c.top, c.width, c.height));
  // A null caption skips the check, while an empty one does not: GroupBox1 carries u"" and must
  // really have an empty title.
  if (c.caption == nullptr) return;
  // Title and text belong to different Qt classes, so the cast chooses which to read. The edits,
  // the list and the gauge have neither, which is why their rows carry a null caption.
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    EXPECT_EQ(box->title(), QS(c.caption));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    EXPECT_EQ(button->text(), QS(c.caption));
  }
}

// A control that is moved or resized on purpose needs its row changed here. Since positions are
// relative, moving a group box leaves the rows of its children as they are.
INSTANTIATE_TEST_SUITE_P(
    Controls, MainWindowLayout,
    ::testing::Values(
        LayoutCase{"GroupBox1", "Form5", 6, 4, 885, 527, u""},
        LayoutCase{"GroupBox2", "GroupBox1", 10, 3, 863, 64, u"Path"},
        LayoutCase{"Edit1", "GroupBox2", 14, 24, 687, 21, nullptr},
        LayoutCase{"Button5", "GroupBox2", 707, 22, 150, 25, u"Read path"},
        LayoutCase{"GroupBox3", "GroupBox1", 10, 73, 183, 224, u"Management"},
        LayoutCase{"Button1", "GroupBox3", 14, 32, 150, 25, u"Specify path"},
        LayoutCase{"Button2", "GroupBox3", 14, 80, 150, 25, u"Process"},
        LayoutCase{"Button3", "GroupBox3", 14, 130, 150, 25, u"About"},
        LayoutCase{"Button4", "GroupBox3", 14, 180, 150, 25, u"Exit"},
        LayoutCase{"GroupBox4", "GroupBox1", 206, 73, 667, 374, u"Found files"},
        LayoutCase{"ListBox1", "GroupBox4", 16, 28, 629, 331, nullptr},
        LayoutCase{"GroupBox5", "GroupBox1", 10, 313, 183, 62, u"Size before processing"},
        LayoutCase{"Edit2", "GroupBox5", 14, 22, 150, 21, nullptr},
        LayoutCase{"GroupBox6", "GroupBox1", 10, 385, 183, 62, u"Size after processing"},
        LayoutCase{"Edit3", "GroupBox6", 14, 24, 150, 21, nullptr},
        LayoutCase{"GroupBox7", "GroupBox1", 10, 453, 183, 62, u"Disk space saved"},
        LayoutCase{"Edit4", "GroupBox7", 14, 22, 150, 21, nullptr},
        LayoutCase{"GroupBox8", "GroupBox1", 206, 453, 667, 62, u"Progress bar indicator"},
        LayoutCase{"Gauge1", "GroupBox8", 16, 23, 633, 21, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, WindowHasItsDesignedSizeCaptionFontAndFocus) {
  QWidget* window = Q(&form());
  // The outer box starts at (6, 4) and measures 885 by 527, so it ends at (891, 531) and leaves 4
  // pixels at the right and 5 at the bottom.
  EXPECT_EQ(window->size(), QSize(895, 536));
  EXPECT_EQ(window->windowTitle(), QS(ui::kWindowCaption));
  EXPECT_TRUE(window->windowTitle().startsWith("Velmora 1.1 "));
  // Qt returns -1 here for a font set in points, so this also requires that the size was given in
  // pixels.
  EXPECT_EQ(Q(form().Edit1)->font().pixelSize(), 11);
  EXPECT_EQ(Q(form().Button5)->font().pixelSize(), 11);
  // Drawn for every size a window manager shows, not scaled from one.
  const QList<QSize> sizes = window->windowIcon().availableSizes();
  for (const int size : {16, 24, 32, 48, 64})
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  // The test sets no focus itself: the path field must have it from the way the window is shown.
  EXPECT_EQ(QApplication::focusWidget(), Q(form().Edit1));
}

TEST_F(GuiTest, TabMovesTheFocusInTheDesignedOrder) {
  // The path field stands at both ends, so the last of the ten Tab presses proves that the focus
  // wraps round from Edit4 to the start.
  const std::vector<const widgets::TWinControl*> order = {
      form().Edit1,   form().Button5, form().Button1,  form().Button2,
      form().Button3, form().Button4, form().ListBox1, form().Edit2,
      form().Edit3,   form().Edit4,   form().Edit1};
  // Starting from a set focus keeps this test independent of which control has it when the window
  // opens.
  Q(order[0])->setFocus();
  for (std::size_t i = 1; i < order.size(); ++i) {
    // The key goes to whichever widget holds the focus, as a real one would. After one wrong step
    // the following steps are likely to fail too, so the first reported step is the one to look
    // at.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Q(order[i])) << "step " << i;
  }
}

TEST_F(GuiTest, ReadPathListsTheFolderAndKeepsTheFigures) {
  dir_.Write("photos/a.jpg", "a");
  dir_.Write("photos/sub/b.jpg", "b");
  // Made-up figures, which no reading or run would produce, show at the end that "Read path" did
  // not write to these fields.
  form().Edit2->SetText(u"earlier 1");
  form().Edit4->SetText(u"earlier 3");
  form().Gauge1->SetProgress(70);

  TypeInto(form().Edit1, U(dir_ / "photos"));
  Click(form().Button5);
  Click(form().Button5);  // a second read replaces the first

  // The expected list comes from the same core function the program has, so this checks that the
  // window shows its result in its order, not that the result is right. Had the second click added
  // to the list, there would be four entries instead of two.
  const rtl::StringList listing = core::ListFiles(U(dir_ / "photos"), u"*.*", true, true);
  EXPECT_EQ(ListEntries(), listing);
  EXPECT_EQ(ui::LastListing, listing);
  EXPECT_EQ(ui::CurrentPath, U(dir_ / "photos"));
  EXPECT_EQ(form().Edit2->Text(), u"earlier 1");
  EXPECT_EQ(form().Edit4->Text(), u"earlier 3");
  EXPECT_EQ(form().Gauge1->Progress(), 70);
  // Filling the list must select nothing, because the timer would copy a selected entry over the
  // path the user typed.
  EXPECT_EQ(form().ListBox1->ItemIndex(), -1);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(GuiTest, ReadPathWithAnEmptyFieldChangesNothingButThePath) {
  // The old path is set first so that its replacement by the empty field can be seen; the list
  // entry and the figure are there to survive.
  ui::CurrentPath = u"before";
  form().ListBox1->Items.Assign({u"kept"});
  form().Edit3->SetText(u"kept too");
  Click(form().Button5);
  EXPECT_EQ(ui::CurrentPath, u"");
  EXPECT_EQ(ListEntries(), rtl::StringList{u"kept"});
  EXPECT_EQ(form().Edit3->Text(), u"kept too");
}

TEST_F(GuiTest, ProcessRunsTheFolderAndShowsTheFigures) {
  dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
  dir_.Write("photos/sub/b.png", PhotoBytes(2000, 'b'));
  TypeInto(form().Edit1, U(dir_ / "photos"));
  Click(form().Button2);

  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
  EXPECT_EQ(form().Edit2->Text(), u"5000 bytes");
  // The test tool takes 100 bytes off each file it cleans: 3000 becomes 2900 and 2000 becomes
  // 1900, together 4800.
  EXPECT_EQ(form().Edit3->Text(), u"4800 bytes");
  // The 200 bytes saved are less than one Kb and are shown as zero.
  EXPECT_EQ(form().Edit4->Text(), u"0 Kb");
  EXPECT_EQ(form().Gauge1->Progress(), 100);
  // After a folder run the cleaned files are gone from the list. A run on a single file differs:
  // it leaves that file listed, as the Enter test below shows.
  EXPECT_TRUE(ListEntries().empty());
  // Read path after a run keeps the run's figures.
  Click(form().Button5);
  EXPECT_EQ(form().Edit3->Text(), u"4800 bytes");
  EXPECT_EQ(form().Gauge1->Progress(), 100);
}

// What the tool did not clean stays in the list, to be looked at or run
// again alone: a click puts an entry into the path field, a double click
// runs it.
TEST_F(GuiTest, FilesTheToolRefusedStayListedToBePickedAgain) {
  dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(2000, 'b'));
  dir_.Write("photos/sub/c.jpg", PhotoBytes(1000, 'c'));
  // Taken before the run, so the expected rest can be built by dropping the one cleaned file while
  // keeping the order in which the window lists them.
  const rtl::StringList listing = core::ListFiles(U(dir_ / "photos"), u"*.*", true, true);
  rtl::StringList refused;
  for (const std::u16string& entry : listing) {
    if (!entry.ends_with(u"a.png")) refused.push_back(entry);
  }
  {
    // The inner block limits the refusal to this first run. The double click further down expects
    // the same photo to be cleaned, so the variable must be gone by then.
    const testing_support::ScopedEnv refuse("VELMORA_FAKE_REFUSE", "b.png,c.jpg");
    TypeInto(form().Edit1, U(dir_ / "photos"));
    Click(form().Button2);
  }
  EXPECT_EQ(boxes_,
            std::vector<Box>{Message(u"Work done!\n\n2 files were left as they were; they are "
                                     u"still in the list. 1 file was cleaned.\n"
                                     u"2 files the tool did not clean (it ended with status 1)")});
  EXPECT_EQ(ListEntries(), refused);
  EXPECT_EQ(form().Edit2->Text(), u"6000 bytes");
  // Only a.png shrinks: 2900 + 2000 + 1000 makes 5900. Refused files count with their full size in
  // both figures.
  EXPECT_EQ(form().Edit3->Text(), u"5900 bytes");
  EXPECT_EQ(form().Gauge1->Progress(), 100);

  // The order of the listing is not assumed, so the row of c.jpg is looked up among the two that
  // remain.
  const int photo = refused[0].ends_with(u"c.jpg") ? 0 : 1;
  SelectRow(photo);
  // The timer does the copying, so the text arrives some time after the click. The wait ends as
  // soon as it matches, and the check after it prints both values if it never does.
  Eventually([&] { return Q<QLineEdit>(form().Edit1)->text() == QS(refused[photo]); }, 1000);
  EXPECT_EQ(Q<QLineEdit>(form().Edit1)->text(), QS(refused[photo]));
  // Without this the first run's report would still stand in front of the second run's box.
  boxes_.clear();
  DoubleClickRow(photo);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
  // The 1000 bytes less 100 show that the file on disk was cleaned, not merely reported as done.
  EXPECT_EQ(testing_support::ReadFile(B(refused[photo])).size(), 900u);
}

// A row that "Read path" listed is reached as the listing reached it: a
// sub-folder swapped for a link since leads the double click nowhere.
TEST_F(GuiTest, DoubleClickOnARowDoesNotFollowALinkSwappedInSinceTheListing) {
  // The two photos differ in size and content, so a run that reached the wrong one would show in
  // its bytes.
  dir_.Write("share/sub/a.jpg", PhotoBytes(300, 's'));
  dir_.Write("victim/sub/a.jpg", PhotoBytes(500, 'v'));
  TypeInto(form().Edit1, U(dir_ / "share"));
  Click(form().Button5);
  ASSERT_EQ(ListEntries(), rtl::StringList{U(dir_ / "share/sub/a.jpg")});
  // The real folder has to give up its name first, as a link cannot be made where an entry exists.
  // The listed path then still leads to a file, but through the link.
  std::filesystem::rename(dir_ / "share/sub", dir_ / "share/sub.moved");
  std::filesystem::create_symlink(dir_ / "victim/sub", dir_ / "share/sub");
  DoubleClickRow(0);
  // Had the link been followed, this file would have lost 100 bytes.
  EXPECT_EQ(testing_support::ReadFile(dir_ / "victim/sub/a.jpg"), PhotoBytes(500, 'v'));
  EXPECT_EQ(boxes_, std::vector<Box>{Message(
                        u"Work done!\n\n1 file was left as it was; it is still in the list. No "
                        u"file was cleaned.\n"
                        u"1 entry that is not a regular file (a folder, a link or a device)")});
}

// Keys and clicks that reach the window while a run holds the thread are
// dropped when it ends, not replayed: an impatient Enter in the path field
// and a click on "Process" start no second run, and the one closing box is
// the run's.
TEST_F(GuiTest, InputMadeDuringARunIsNotReplayedAfterIt) {
  dir_.Write("one.jpg", PhotoBytes(5000, 'j'));
  // The delay keeps the run going long enough for the other thread to post its input while the
  // window's thread is still busy.
  const testing_support::ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "600");
  TypeInto(form().Edit1, U(dir_ / "one.jpg"));
  QWidget* field = Q(form().Edit1);
  QWidget* process = Q(form().Button2);
  // The input has to come from a second thread because the run blocks this one. Waiting for the
  // tool's first call makes sure that the run has begun, since input posted earlier would be
  // ordinary input.
  std::thread impatient([&] {
    while (tool_.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int press = 0; press < 2; ++press) {
      // Posting is the way to hand an event to a widget from another thread. Qt's queue takes
      // ownership of the event, which is why it is made with new and not deleted here.
      QCoreApplication::postEvent(
          field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
      QCoreApplication::postEvent(
          field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r"));
    }
    const QPointF centre = process->rect().center();
    // A button counts as clicked only when press and release both arrive. With the two Enter
    // presses above, up to three more runs would start if the input were replayed.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          process, new QMouseEvent(type, centre, process->mapToGlobal(centre), Qt::LeftButton,
                                   Qt::LeftButton, Qt::NoModifier));
    }
  });
  PressEnter(form().Edit1);
  // Joined before anything is checked, so that all events have been posted and the locals the
  // thread refers to are still alive.
  impatient.join();
  // The counts below mean something only once the queue is empty: before that, a replayed key
  // could still be waiting to start a run.
  ASSERT_TRUE(EverythingPostedHandled());
  EXPECT_EQ(tool_.Calls().size(), 1u);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
}

TEST_F(GuiTest, EnterInThePathFieldRunsAndLeavesTheFieldAsTyped) {
  dir_.Write("one.jpg", PhotoBytes(5000, 'j'));
  TypeInto(form().Edit1, U(dir_ / "one.jpg"));
  PressEnter(form().Edit1);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
  EXPECT_EQ(form().Edit2->Text(), u"5000 bytes");
  EXPECT_EQ(form().Edit3->Text(), u"4900 bytes");
  EXPECT_EQ(form().Edit1->Text(), U(dir_ / "one.jpg"));
  // A run on one file puts its path into the list, although it was cleaned.
  EXPECT_EQ(ListEntries(), rtl::StringList{U(dir_ / "one.jpg")});
}

TEST_F(GuiTest, EnterInAnEmptyFieldOnlyClearsTheFigures) {
  // Filled beforehand, since fields that were empty from the start would prove nothing.
  form().Edit2->SetText(u"x");
  form().Edit3->SetText(u"y");
  form().Edit4->SetText(u"z");
  PressEnter(form().Edit1);
  EXPECT_EQ(form().Edit2->Text(), u"");
  EXPECT_EQ(form().Edit3->Text(), u"");
  EXPECT_EQ(form().Edit4->Text(), u"");
  EXPECT_TRUE(boxes_.empty());
}

// One modifier held with Return, and what should come of it. Both Return keys are pressed in turn,
// so the expected characters come in pairs and a case that runs gives two boxes.
struct ReturnCase {
  const char* label;
  Qt::KeyboardModifiers modifiers;
  std::vector<char16_t> keys;  // what the key-press handler receives
  bool runs;
  friend void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.label; }
};

class ReturnKey : public GuiTest, public ::testing::WithParamInterface<ReturnCase> {};

// Return is mapped as Windows maps it, so both builds start a run alike.
TEST_P(ReturnKey, GivesTheCharacterWindowsGives) {
  const ReturnCase& c = GetParam();
  dir_.Write("one.jpg", PhotoBytes(500, 'j'));
  TypeInto(form().Edit1, u"one.jpg");
  std::vector<char16_t> keys;
  // The original handler is kept and called from the wrapper, so the key still has its normal
  // effect while it is recorded.
  const widgets::TKeyPressEvent handler = form().Edit1->OnKeyPress;
  form().Edit1->OnKeyPress = [&](widgets::TObject* sender, char16_t& key) {
    // Recorded before the call, because the handler gets the character by reference and may change
    // it.
    keys.push_back(key);
    handler(sender, key);
  };
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(Q(form().Edit1), key, c.modifiers);
  }
  EXPECT_EQ(keys, c.keys);
  // Only the number of boxes matters here, one for each run; what they say is left to other tests.
  EXPECT_EQ(boxes_.size(), c.runs ? 2u : 0u);
  EXPECT_EQ(form().Edit1->Text(), u"one.jpg");
}

// Plain and Shift give 13, carriage return, which starts a run. Ctrl gives 10, line feed, which
// reaches the handler but starts nothing. With Alt the handler is not called at all, so its list
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, ReturnKey,
    ::testing::Values(ReturnCase{"plain", Qt::NoModifier, {13, 13}, true},
                      ReturnCase{"shift", Qt::ShiftModifier, {13, 13}, true},
                      ReturnCase{"ctrl", Qt::ControlModifier, {10, 10}, false},
                      ReturnCase{"alt", Qt::AltModifier, {}, false},
                      ReturnCase{"ctrl_alt", Qt::ControlModifier | Qt::AltModifier, {}, false}),
    [](const auto& info) { return info.param.label; });

TEST_F(GuiTest, OtherKeysInThePathFieldAreTypedNormally) {
  TypeInto(form().Edit1, u"abc");
  EXPECT_EQ(form().Edit1->Text(), u"abc");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(GuiTest, TimerCopiesTheSelectedEntryAndLeavesTypedTextAlone) {
  form().ListBox1->Items.Assign({u"/first.jpg", u"/second.jpg"});
  TypeInto(form().Edit1, u"typed by hand");
  // That nothing happens can only be shown by letting the timer pass several times; a check
  // straight after typing would hold even if the next tick overwrote the text.
  ASSERT_TRUE(WaitForTicks(3));  // with nothing selected
  EXPECT_EQ(form().Edit1->Text(), u"typed by hand");

  SelectRow(1);
  Eventually([&] { return Q<QLineEdit>(form().Edit1)->text() == QString("/second.jpg"); }, 1000);
  EXPECT_EQ(Q<QLineEdit>(form().Edit1)->text(), QString("/second.jpg"));
  // While the entry stays selected, typed text is replaced at the next tick.
  TypeInto(form().Edit1, u"overwritten");
  Eventually([&] { return Q<QLineEdit>(form().Edit1)->text() == QString("/second.jpg"); }, 1000);
  EXPECT_EQ(Q<QLineEdit>(form().Edit1)->text(), QString("/second.jpg"));
  // Ctrl and a click on it, or Ctrl+Space, frees the field again.
  for (const bool by_key : {false, true}) {
    // Each pass ends with nothing selected, so the entry is selected afresh for the next way of
    // clearing it.
    SelectRow(1);
    if (by_key) {
      QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
    } else {
      // The mouse goes to the viewport, the inner widget in which Qt's item views receive clicks
      // and to which row positions refer. The key above goes to the list itself.
      QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        list()->rowRect(1).center());
    }
    EXPECT_EQ(form().ListBox1->ItemIndex(), -1) << by_key;
    TypeInto(form().Edit1, u"typed again");
    ASSERT_TRUE(WaitForTicks(3));  // with nothing selected
    EXPECT_EQ(form().Edit1->Text(), u"typed again") << by_key;
  }
}

TEST_F(GuiTest, DoubleClickOnAJpegEntryProcessesItAndListsItAgain) {
  const std::string photo = dir_.Write("one.jpg", PhotoBytes(3000, 'p'));
  form().ListBox1->Items.Assign({U(photo), u"/other/entry"});
  SelectRow(0);
  // Here the field already holds the entry before the double click. The quick double click, made
  // before any tick, has its own test below.
  Eventually([&] { return Q<QLineEdit>(form().Edit1)->text() == QS(U(photo)); }, 1000);
  EXPECT_EQ(Q<QLineEdit>(form().Edit1)->text(), QS(U(photo)));
  DoubleClickRow(0);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
  // The run adds its file at the end and does not look for it among the entries, so the photo is
  // listed twice.
  EXPECT_EQ(ListEntries(), (rtl::StringList{U(photo), u"/other/entry", U(photo)}));
  EXPECT_EQ(form().Edit3->Text(), u"2900 bytes");
}

// A button other than the left one, with a single or a double click.
struct OtherButtonCase {
  const char* label;
  Qt::MouseButton button;
  bool double_click;
  friend void PrintTo(const OtherButtonCase& c, std::ostream* out) { *out << c.label; }
};

class OtherMouseButtons : public GuiTest, public ::testing::WithParamInterface<OtherButtonCase> {};

// As in the Windows list box, only the left button selects an entry or
// starts a run with a double click.
TEST_P(OtherMouseButtons, NeitherSelectNorRun) {
  const OtherButtonCase& c = GetParam();
  const std::string photo = dir_.Write("one.jpg", PhotoBytes(3000, 'p'));
  form().ListBox1->Items.Assign({U(photo), u"/other/entry"});
  // Row 1 is selected and row 0 is clicked, so a click that selected by mistake would change the
  // index. The field names a real photo, so a run started by mistake would have a file to work on.
  form().ListBox1->SetItemIndex(1);
  TypeInto(form().Edit1, U(photo));
  const QPoint at = list()->rowRect(0).center();
  if (c.double_click) {
    QTest::mouseDClick(list()->viewport(), c.button, {}, at);
  } else {
    QTest::mouseClick(list()->viewport(), c.button, {}, at);
  }
  EXPECT_EQ(form().ListBox1->ItemIndex(), 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(tool_.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OtherMouseButtons,
    ::testing::Values(OtherButtonCase{"right_click", Qt::RightButton, false},
                      OtherButtonCase{"middle_click", Qt::MiddleButton, false},
                      OtherButtonCase{"right_double_click", Qt::RightButton, true},
                      OtherButtonCase{"middle_double_click", Qt::MiddleButton, true}),
    [](const auto& info) { return info.param.label; });

TEST_F(GuiTest, QuickDoubleClickRunsTheClickedEntryNotTheFolderInTheField) {
  // The timer has had no tick since the click: the field still holds the
  // folder, and only the clicked photo may be touched.
  const std::string photo = dir_.Write("album/one.jpg", PhotoBytes(3000, 'p'));
  const std::string other = dir_.Write("album/two.jpg", PhotoBytes(3000, 'q'));
  TypeInto(form().Edit1, U(dir_ / "album"));
  Click(form().Button5);
  // The listing may give the two photos in either order, so the row is looked up.
  const int row = ListEntries()[0] == U(photo) ? 0 : 1;
  DoubleClickRow(row);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
  const auto calls = tool_.Calls();
  // Stops the test here if there was no call, as the next line reads the first one.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opened, photo);
  // A run on the folder in the field would have cleaned this one too and left 2900 bytes.
  EXPECT_EQ(testing_support::ReadFile(other).size(), 3000u);
  EXPECT_EQ(form().Edit1->Text(), U(photo));
}

TEST_F(GuiTest, DoubleClickOnAnEntryThatIsNoJpegEmptiesTheListWithoutAnError) {
  form().ListBox1->Items.Assign({u"/no/such/folder", u"/another", u"/third"});
  // The first and the last row are tried. The list is filled anew in each round because the run
  // before has emptied it.
  for (int row : {0, 2}) {
    boxes_.clear();
    form().ListBox1->Items.Assign({u"/no/such/folder", u"/another", u"/third"});
    SelectRow(row);
    Eventually([&] { return Q<QLineEdit>(form().Edit1)->text() == QS(list()->text(row)); }, 1000);
    EXPECT_EQ(Q<QLineEdit>(form().Edit1)->text(), QS(list()->text(row)));
    DoubleClickRow(row);
    // An entry that is not a JPEG is run as a folder path. This one does not exist, which gives
    // the normal closing box with a note instead of an error box.
    EXPECT_EQ(boxes_, std::vector<Box>{Message(kNoFolder)}) << "row " << row;
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_EQ(form().Gauge1->Progress(), 0);
  }
}

TEST_F(GuiTest, ToolMissingShowsBothMessagesInOrderWhileTheTimerTicks) {
  std::filesystem::remove(dir_ / "exiftool.exe");
  form().ListBox1->Items.Assign({u"/picked.jpg"});
  form().Gauge1->SetProgress(30);
  TypeInto(form().Edit1, u"/some/photo.jpg");
  // The first box is answered only after the entry was selected and a few
  // ticks went by: the timer must keep copying it while the box is up.
  std::u16string field_while_first_box;
  while_box_is_up_ = [&] {
    // The function is called for both boxes, and the box on screen is already recorded by then. A
    // count of one therefore means the first, and the second is answered without further action.
    if (boxes_.size() != 1) return;
    form().ListBox1->SetSelected(0, true);
    EXPECT_TRUE(WaitForTicks(3));
    // Kept for later, to show that the timer went on working while the box waited for its answer.
    field_while_first_box = form().Edit1->Text();
  };
  Click(form().Button2);
  EXPECT_EQ(boxes_, (std::vector<Box>{Message(kMissing), Message(kNothingHandedOver)}));
  EXPECT_EQ(field_while_first_box, u"/picked.jpg");
  EXPECT_EQ(form().Edit4->Text(), u"0 Kb");
  EXPECT_EQ(ListEntries(), rtl::StringList{u"/picked.jpg"});
  EXPECT_EQ(form().Gauge1->Progress(), 30);
  // The path was taken from the field before the first box came up, so the entry copied into the
  // field meanwhile does not replace it.
  EXPECT_EQ(ui::CurrentPath, u"/some/photo.jpg");
}

TEST_F(GuiTest, SpecifyPathConfirmedTakesTheFolder) {
  form().Edit2->SetText(u"1 bytes");
  form().ListBox1->Items.Assign({u"still listed"});
  // Queues the answer for the next folder dialog, so it must be there before the click. An empty
  // optional, as in the next test, stands for Cancel.
  folder_answers_.push_back(U(dir_.path()));
  Click(form().Button1);
  EXPECT_EQ(form().Edit1->Text(), U(dir_.path()));
  EXPECT_EQ(ui::CurrentPath, U(dir_.path()));
  EXPECT_EQ(form().DirDialog1->DirPath(), U(dir_.path()));
  EXPECT_EQ(form().Edit2->Text(), u"");
  EXPECT_EQ(ListEntries(), rtl::StringList{u"still listed"});
}

TEST_F(GuiTest, SpecifyPathCancelledClearsOnlyTheFigures) {
  // A first, confirmed choice gives the dialog a folder to remember; the cancelled one after it
  // must leave that folder as it is.
  folder_answers_.push_back(U(dir_.path()));
  Click(form().Button1);
  TypeInto(form().Edit1, u"typed");
  ui::CurrentPath = u"current";
  form().Edit2->SetText(u"1 bytes");
  form().Edit3->SetText(u"2 bytes");
  form().Edit4->SetText(u"3 Kb");
  folder_answers_.push_back(std::nullopt);
  Click(form().Button1);
  EXPECT_EQ(form().Edit1->Text(), u"typed");
  EXPECT_EQ(ui::CurrentPath, u"current");
  EXPECT_EQ(form().DirDialog1->DirPath(), U(dir_.path()));
  EXPECT_EQ(form().Edit2->Text(), u"");
  EXPECT_EQ(form().Edit3->Text(), u"");
  EXPECT_EQ(form().Edit4->Text(), u"");
}

TEST_F(GuiTest, ExceptionInAHandlerIsShownAndTheProgramGoesOn) {
  // The handlers of three buttons are replaced by ones that throw, each with a different kind of
  // exception. "Process" keeps its own, so it can show afterwards that the window still works.
  form().Button5->OnClick = [](widgets::TObject*) {
    throw widgets::EListError("List index out of bounds (3)");
  };
  form().Button1->OnClick = [](widgets::TObject*) { throw std::runtime_error("Disk full"); };
  form().Button3->OnClick = [](widgets::TObject*) { throw std::bad_alloc(); };
  Click(form().Button5);
  Click(form().Button1);
  Click(form().Button3);
  // A period closes the message unless it ends in punctuation already; a
  // failed allocation is told as the class library tells it.
  EXPECT_EQ(boxes_, (std::vector<Box>{Error(u"List index out of bounds (3)"), Error(u"Disk full."),
                                      Error(u"Out of memory.")}));
  // The window still works.
  TypeInto(form().Edit1, u"/no/such/folder");
  Click(form().Button2);
  EXPECT_FALSE(widgets::Application->Terminated());
  // Only the last box is compared, as the three error boxes are still recorded before it.
  EXPECT_EQ(boxes_.back(), Message(kNoFolder));
}

TEST_F(GuiTest, ExitEndsTheProgramEvenWithTheAboutWindowOpen) {
  // The second click can follow only because the About window does not hold up the first.
  Click(form().Button3);
  Click(form().Button4);
  EXPECT_TRUE(widgets::Application->Terminated());
}

TEST_F(GuiTest, ClosingTheMainWindowEndsTheProgram) {
  Q(&form())->close();
  EXPECT_TRUE(widgets::Application->Terminated());
}

}  // namespace

namespace {

// The real folder dialog, once it is up.
QFileDialog* VisibleFolderDialog() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// The real folder dialog, with no test hook: it must block nothing.
TEST_F(GuiTest, RealFolderDialogLeavesTheMainWindowWorkingAndTheTimerTicking) {
  // Without a hook the program opens Qt's own dialog, so a click on "Specify path" returns only
  // after something has closed it. That is why the closing is scheduled before the click.
  widgets::testing::SetFolderDialogHook(nullptr);
  dir_.MakeDir("chosen");
  form().ListBox1->Items.Assign({u"/selected/entry"});
  form().ListBox1->SetSelected(0, true);
  TypeInto(form().Edit1, u"typed");

  bool main_window_free = false;
  QString field_while_open;
  QObject guard;  // the timer dies with the test, even if the dialog never showed
  // Runs from the event loop while the dialog is open. A failed ASSERT leaves only this function,
  // not the test; the flag then stays false and the check after the click fails.
  QTimer::singleShot(400, &guard, [&] {
    QFileDialog* dialog = VisibleFolderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_TRUE(dialog->selectedFiles().isEmpty() ||
                dialog->selectedFiles().first() == dialog->directory().absolutePath());
    // Modality can be seen only while the dialog is up, so it is noted here and checked after the
    // click.
    main_window_free = QApplication::activeModalWidget() == nullptr && Q(&form())->isEnabled();
    field_while_open = Q<QLineEdit>(form().Edit1)->text();
    dialog->setDirectory(QS(U(dir_ / "chosen")));  // the user opened the folder
    // The method is virtual, so the call through the base class still runs the file dialog's own
    // version.
    static_cast<QDialog*>(dialog)->accept();       // public on QDialog
  });
  Click(form().Button1);

  EXPECT_TRUE(main_window_free);
  EXPECT_EQ(field_while_open, "/selected/entry");  // Timer1 ran while the dialog was open
  EXPECT_EQ(form().DirDialog1->DirPath(), U(dir_ / "chosen"));
  EXPECT_EQ(ui::CurrentPath, U(dir_ / "chosen"));
}

// The real folder dialog only picks a folder: renaming, deleting and making
// folders, which its menu and toolbar would otherwise offer, change nothing.
TEST_F(GuiTest, RealFolderDialogChangesNothingOnDisk) {
  widgets::testing::SetFolderDialogHook(nullptr);
  const std::string victim = dir_.MakeDir("folders/victim");
  // A deleted folder would be missing from these names, a renamed one would appear under another
  // name, and a new one would be added.
  const auto contents = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "folders")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };
  const std::vector<std::string> before = contents();

  // Whatever the dialog asks ("Are you sure you want to delete?") is
  // answered yes, as a hasty user would.
  QObject guard;
  // A question box opened by an action holds up the call that triggered it. This repeating timer
  // still fires meanwhile and answers the box, without which the test would hang.
  QTimer answer_boxes;
  QObject::connect(&answer_boxes, &QTimer::timeout, &guard, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
          yes->click();
        } else {
          box->accept();
        }
      }
    }
  });
  answer_boxes.start(50);
  std::vector<QString> tried;
  QTimer::singleShot(400, &guard, [&] {
    QFileDialog* dialog = VisibleFolderDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QS(U(dir_ / "folders")));
    QTest::qWait(200);  // the folder is read in the background
    // Deleting and renaming act on the selected entry, so the folder must be selected or the
    // actions would have nothing to work on.
    dialog->selectFile(QS(U(victim)));
    if (auto* button = dialog->findChild<QWidget*>("newFolderButton")) {
      EXPECT_FALSE(button->isEnabled() && button->isVisible());
    }
    // These are the names Qt itself gives to the dialog's actions. They are triggered directly,
    // whether or not a menu shows them.
    for (const char* name : {"qt_delete_action", "qt_rename_action", "qt_new_folder_action"}) {
      if (auto* action = dialog->findChild<QAction*>(name)) {
        action->trigger();
        tried.emplace_back(name);
        QTest::qWait(200);
      }
    }
    // Leaves the dialog as Cancel does, so that no folder is taken over and the remembered path
    // stays empty.
    static_cast<QDialog*>(dialog)->reject();
  });
  Click(form().Button1);
  answer_boxes.stop();

  // Guards against a test that passes without trying anything: if Qt named an action differently,
  // it would not be found and the count would fall below three.
  EXPECT_EQ(tried.size(), 3u);
  EXPECT_EQ(contents(), before);
  EXPECT_TRUE(std::filesystem::is_directory(victim));
  EXPECT_EQ(form().DirDialog1->DirPath(), u"");
}

}  // namespace
