// A run holds the thread: the window keeps answering the window system
// meanwhile, but nothing that asks for a handler runs, then or afterwards,
// and a close asked for ends the program after the file in hand.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;
using testing_support::PhotoBytes;
using testing_support::U;

namespace {

constexpr char16_t kDone[] = u"Work done!";

// Runs `work` on the user-interface thread the next time it looks at its
// events, as the accessibility bus's calls reach it, and waits until it
// has run.
void OnTheWindowsThread(const std::function<void()>& work) {
  std::atomic<bool> done = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        work();
        done = true;
      },
      Qt::QueuedConnection);
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Press(const widgets::TControl* control) {
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Q(control));
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

enum class Phase { kTool, kLockWait };

struct BusyCase {
  const char* label;
  Phase phase;
  friend void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.label; }
};

class WhileARunHoldsTheThread : public GuiTest, public ::testing::WithParamInterface<BusyCase> {};

// An assistive tool's presses on every button and link, its text for the path
// field, and a double click on the row in hand, while the tool runs or
// while the run waits for a lock held elsewhere: none reaches a handler,
// none is played back after the run (no second run, no new listing, no
// About window, no folder chooser, no browser), and the field keeps the
// path.
TEST_P(WhileARunHoldsTheThread, NothingAskedForRunsAHandler) {
  const std::string photo = dir_.Write("photos/a.jpg", PhotoBytes(500, 'a'));
  const bool lock_wait = GetParam().phase == Phase::kLockWait;
  const testing_support::ScopedEnv slow("VELMORA_FAKE_DELAY_MS", lock_wait ? "0" : "800");
  const int held = lock_wait ? open((dir_ / "photos").c_str(), O_RDONLY | O_DIRECTORY) : -1;
  if (lock_wait) {
    ASSERT_EQ(flock(held, LOCK_EX), 0);
  }
  TypeInto(form().Edit1, U(dir_ / "photos"));

  bool tool_started_by_then = false;
  bool inside_the_run = false;
  bool run_over = false;
  std::thread other([&] {
    if (lock_wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    } else {
      while (tool_.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    OnTheWindowsThread([&] {
      inside_the_run = !run_over;
      tool_started_by_then = !tool_.Calls().empty();
      const std::vector<const widgets::TControl*> pressed = {form().Button2, form().Button5,
                                                             form().Button3, form().Button1,
                                                             about().Label5, about().Label6};
      for (const widgets::TControl* control : pressed) Press(control);
      QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Q(form().Edit1));
      field->setText(QAccessible::Value, "/elsewhere");
      field->editableTextInterface()->insertText(0, "/elsewhere");
      DoubleClickRow(0);
    });
    if (lock_wait) close(held);
  });
  Click(form().Button2);
  run_over = true;
  other.join();
  // A press's click comes when its button comes up again, a moment later.
  EXPECT_TRUE(Eventually(
      [] {
        const auto buttons = QApplication::allWidgets();
        return std::none_of(buttons.begin(), buttons.end(), [](QWidget* widget) {
          const auto* button = qobject_cast<QAbstractButton*>(widget);
          return button != nullptr && button->isDown();
        });
      },
      2000));
  ASSERT_TRUE(EverythingPostedHandled());

  EXPECT_TRUE(inside_the_run);
  EXPECT_EQ(tool_started_by_then, !lock_wait);
  EXPECT_EQ(tool_.Calls().size(), 1u);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(kDone)});
  EXPECT_EQ(form().Edit1->Text(), U(dir_ / "photos"));
  EXPECT_TRUE(ListEntries().empty()) << "listed anew";
  EXPECT_FALSE(Q(&about())->isVisible());
  EXPECT_TRUE(opened_urls_.empty());
  EXPECT_NE(testing_support::ReadFile(photo), PhotoBytes(500, 'a'));
}

INSTANTIATE_TEST_SUITE_P(Phases, WhileARunHoldsTheThread,
                         ::testing::Values(BusyCase{"tool_running", Phase::kTool},
                                           BusyCase{"lock_wait", Phase::kLockWait}),
                         [](const auto& info) { return std::string(info.param.label); });

// The window's close asked for while the tool works on the first of two
// photos: that photo is finished and counted, the second is not handed
// over, no closing box comes, and the program ends as Exit would.
TEST_F(GuiTest, CloseDuringARunEndsTheProgramAfterTheFileInHand) {
  dir_.Write("photos/a.jpg", PhotoBytes(500, 'a'));
  dir_.Write("photos/b.jpg", PhotoBytes(500, 'b'));
  const testing_support::ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "600");
  TypeInto(form().Edit1, U(dir_ / "photos"));
  std::thread desktop([&] {
    while (tool_.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    OnTheWindowsThread([&] { Q(&form())->close(); });
  });
  Click(form().Button2);
  desktop.join();

  EXPECT_EQ(tool_.Calls().size(), 1u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ListEntries().size(), 1u);
  EXPECT_EQ(form().Edit2->Text(), u"500 bytes");
  EXPECT_EQ(form().Edit3->Text(), u"400 bytes");
  EXPECT_TRUE(Q(&form())->isVisible()) << "closed before the file in hand was done";
  EXPECT_TRUE(widgets::Application->Terminated());
}

}  // namespace
