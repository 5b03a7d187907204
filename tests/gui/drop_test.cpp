// A drag from a file manager onto the main window, as the window system
// delivers it: to the window, at the path field.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <memory>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;
using testing_support::PhotoBytes;
using testing_support::U;

namespace {

struct DropCase {
  const char* label;
  // What is dragged, made in the test's folder; what the field then holds
  // (empty: the drop is refused and the field keeps what it held).
  std::function<std::unique_ptr<QMimeData>(testing_support::TempDir&)> dragged;
  std::function<std::u16string(testing_support::TempDir&)> taken;
  friend void PrintTo(const DropCase& c, std::ostream* out) { *out << c.label; }
};

// What a file manager offers: the addresses, and as text too (which the
// path field alone would take, and so put "file:///..." into itself).
std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  QStringList text;
  for (const QUrl& url : urls) text.push_back(url.toString(QUrl::FullyEncoded));
  data->setText(text.join(u'\n'));
  return data;
}

// A path as a file manager puts it in a drag: its bytes percent-encoded,
// whatever they are.
QUrl Local(const std::string& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

class DropTest : public GuiTest {
 protected:
  // Drags `data` over the path field and lets go there, as a file manager
  // does; says whether the window took the drag.
  bool DropOnThePathField(const QMimeData& data) {
    QWidget* field = Q(form().Edit1);
    QWidget* top = field->window();
    QWindow* window = top->windowHandle();
    EXPECT_NE(window, nullptr);
    const QPoint at = field->mapTo(top, field->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) return false;
    // By the drop, X11 may no longer have the data from the source: the
    // drop here carries none.
    const QMimeData gone;
    QDropEvent drop(at, Qt::CopyAction, &gone, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
  }
};

class Drops : public DropTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, APathTheWindowTakesFillsThePathFieldAndStartsNothing) {
  const DropCase& c = GetParam();
  const std::unique_ptr<QMimeData> data = c.dragged(dir_);
  const std::u16string taken = c.taken(dir_);
  form().Edit1->SetText(u"typed before");
  ui::CurrentPath = u"before";
  form().Edit2->SetText(u"1 bytes");

  EXPECT_EQ(DropOnThePathField(*data), !taken.empty());
  EXPECT_EQ(form().Edit1->Text(), taken.empty() ? u"typed before" : taken);
  EXPECT_EQ(ui::CurrentPath, taken.empty() ? u"before" : taken);
  // Nothing ran: no box, no tool, the figures as they were.
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(tool_.Calls().empty());
  EXPECT_EQ(form().Edit2->Text(), u"1 bytes");
  EXPECT_TRUE(ListEntries().empty());
}

const auto kNothing = [](testing_support::TempDir&) { return std::u16string(); };

INSTANTIATE_TEST_SUITE_P(
    FromAFileManager, Drops,
    ::testing::Values(DropCase{"folder",
                               [](testing_support::TempDir& d) {
                                 d.Write("photos/a.jpg", PhotoBytes(300, 'a'));
                                 return Urls({Local(d / "photos")});
                               },
                               [](testing_support::TempDir& d) { return U(d / "photos"); }},
                      DropCase{"photo",
                               [](testing_support::TempDir& d) {
                                 return Urls(
                                     {Local(d.Write("photos/a.jpeg", PhotoBytes(300, 'a')))});
                               },
                               [](testing_support::TempDir& d) { return U(d / "photos/a.jpeg"); }},
                      // A name that is not UTF-8 reaches the field as every name does.
                      DropCase{"folder_named_in_latin_1",
                               [](testing_support::TempDir& d) {
                                 d.Write("caf\xE9/a.jpg", PhotoBytes(300, 'a'));
                                 return Urls({Local(d / "caf\xE9")});
                               },
                               [](testing_support::TempDir& d) { return U(d / "caf\xE9"); }},
                      // A run would take these as folders and list nothing.
                      DropCase{"photo_named_in_capitals",
                               [](testing_support::TempDir& d) {
                                 return Urls(
                                     {Local(d.Write("IMG_0001.JPG", PhotoBytes(300, 'a')))});
                               },
                               kNothing},
                      DropCase{"other_file",
                               [](testing_support::TempDir& d) {
                                 return Urls({Local(d.Write("notes.txt", "x"))});
                               },
                               kNothing},
                      DropCase{"two_folders",
                               [](testing_support::TempDir& d) {
                                 d.Write("one/a.jpg", PhotoBytes(300, 'a'));
                                 d.Write("two/a.jpg", PhotoBytes(300, 'a'));
                                 return Urls({Local(d / "one"), Local(d / "two")});
                               },
                               kNothing},
                      DropCase{"web_address",
                               [](testing_support::TempDir&) {
                                 return Urls({QUrl(QStringLiteral("https://example.org/photos/"))});
                               },
                               kNothing},
                      DropCase{"folder_on_another_host",
                               [](testing_support::TempDir& d) {
                                 d.Write("photos/a.jpg", PhotoBytes(300, 'a'));
                                 QUrl url = Local(d / "photos");
                                 url.setHost(QStringLiteral("elsewhere"));
                                 return Urls({url});
                               },
                               kNothing},
                      DropCase{"text_naming_a_folder",
                               [](testing_support::TempDir& d) {
                                 d.Write("photos/a.jpg", PhotoBytes(300, 'a'));
                                 auto data = std::make_unique<QMimeData>();
                                 data->setText(QString::fromStdString(d / "photos"));
                                 return data;
                               },
                               kNothing}),
    [](const auto& info) { return std::string(info.param.label); });

// During a run nothing reaches the window: a drop is refused like a click.
TEST_F(DropTest, DuringARunADropIsRefused) {
  dir_.Write("photos/a.jpg", PhotoBytes(300, 'a'));
  dir_.Write("other/b.jpg", PhotoBytes(300, 'b'));
  form().Edit1->SetText(U(dir_ / "photos"));
  bool taken = true;
  {
    widgets::TApplication::Busy busy(*widgets::Application);
    const std::unique_ptr<QMimeData> data = Urls({Local(dir_ / "other")});
    taken = DropOnThePathField(*data);
  }
  EXPECT_FALSE(taken);
  EXPECT_EQ(form().Edit1->Text(), U(dir_ / "photos"));
}

}  // namespace
