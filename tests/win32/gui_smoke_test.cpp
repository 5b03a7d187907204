// The real windows of Velmora.exe, driven by window messages as the system
// would send them: text into the path field, Enter, button clicks, double
// clicks in the list; the message boxes are answered through the layer's
// hook and recorded.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "os/folders.h"
#include "tests/support/ProgramWindows.h"
#include "tests/support/TestSupport.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "widgets/Testing.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

HWND H(const widgets::TControl* control) { return static_cast<HWND>(control->Handle()); }

std::u16string Text(HWND hwnd) {
  wchar_t buffer[4096] = {};
  const int length = GetWindowTextW(hwnd, buffer, 4096);
  return std::u16string(buffer, buffer + length);
}

// Started as another process by the list test: reads every row of the
// list box that VELMORA_READ_ROWS names ("HWND,FILE", the handle in
// hexadecimal) as a program outside does, with LB_GETTEXTLEN and LB_GETTEXT,
// into FILE as UTF-16, each row ended by a line feed, and ends.
[[maybe_unused]] const bool kReadsRowsFromOutside = [] {
  wchar_t given[1024];
  const DWORD length = GetEnvironmentVariableW(L"VELMORA_READ_ROWS", given, 1024);
  if (length == 0 || length >= 1024) return false;
  wchar_t* file = wcschr(given, L',');
  if (file == nullptr) ExitProcess(2);
  *file++ = L'\0';
  HWND list = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(wcstoull(given, nullptr, 16)));
  std::wstring rows;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT row = 0; row < count; ++row) {
    const LRESULT text_length = SendMessageW(list, LB_GETTEXTLEN, row, 0);
    if (text_length == LB_ERR) ExitProcess(3);
    // Room to spare: what comes back beyond the length would show.
    std::wstring text(static_cast<std::size_t>(text_length) + 8, L'#');
    const LRESULT copied =
        SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    if (copied != text_length || text[static_cast<std::size_t>(copied)] != L'\0') ExitProcess(4);
    rows += text.substr(0, static_cast<std::size_t>(copied)) + L"\n";
  }
  HANDLE out = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(out, rows.data(), static_cast<DWORD>(rows.size() * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(out);
  ExitProcess(0);
}();

class WindowsGuiTest : public ::testing::Test {
 protected:
  WindowsGuiTest() {
    widgets::testing::SetMessageBoxHook(
        [this](widgets::testing::BoxKind, std::u16string_view text) {
          boxes_.emplace_back(text);
          if (while_box_is_up_) while_box_is_up_();
        });
    widgets::testing::SetOpenUrlHook([this](std::u16string_view url) { urls_.emplace_back(url); });
    windows_.emplace();
    Pump(100);
  }

  ~WindowsGuiTest() override {
    windows_.reset();
    widgets::testing::SetMessageBoxHook(nullptr);
    widgets::testing::SetOpenUrlHook(nullptr);
  }

  // Handles one message as the program's loop does.
  static void Handle(MSG& message) {
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (root != nullptr && IsDialogMessageW(root, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Handles messages as the program's loop does, for about `ms`.
  static void Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) Handle(message);
      Sleep(5);
    } while (std::chrono::steady_clock::now() < until);
  }

  // Handles messages until `done` holds, for `ms` at most; says whether it
  // came.
  template <typename Condition>
  static bool PumpUntil(Condition done, int ms = 2000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      Pump(5);
    }
    return true;
  }

  // Handles every message posted so far, and what they lead to, outside any
  // run: what a test waits for before it says that something did not
  // happen. A marker posted behind them comes back once they are handled;
  // one a run's own loop takes is posted again.
  static bool PumpUntilPostedHandled(int ms = 5000) {
    constexpr UINT kMarker = WM_APP + 0x3A7;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0);
      const auto again = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < again) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          Sleep(1);
          continue;
        }
        if (message.hwnd == nullptr && message.message == kMarker) {
          if (!widgets::Application->IsBusy()) return true;
          continue;
        }
        Handle(message);
      }
    }
    return false;
  }

  ui::TForm5& form() { return *ui::Form5; }

  void Type(const widgets::TEdit* edit, const std::string& utf8) {
    SendMessageW(H(edit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(P(utf8).c_str()));
  }
  void Click(const widgets::TControl* button) {
    SendMessageW(H(button), BM_CLICK, 0, 0);
    Pump(20);
  }
  void PressKey(HWND target, WPARAM key) {
    SetFocus(target);
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    Pump(50);
  }
  int ListCount() { return static_cast<int>(SendMessageW(H(form().ListBox1), LB_GETCOUNT, 0, 0)); }
  // A folder run of three files, a.png, b.png and sub/c.jpg, of which the
  // tool refuses the last two: they stay listed, each with its note.
  void RunWhereTheToolRefusesTwoOfThree() {
    dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
    dir_.Write("photos/b.png", PhotoBytes(2000, 'b'));
    dir_.Write("photos/sub/c.jpg", PhotoBytes(1000, 'c'));
    const ScopedEnv refuse("VELMORA_FAKE_REFUSE", "b.png,c.jpg");
    Type(form().Edit1, dir_ / "photos");
    Click(form().Button2);
  }
  void DoubleClickRow(int row) {
    RECT item;
    SendMessageW(H(form().ListBox1), LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    HWND list = H(form().ListBox1);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    Pump(20);
  }
  std::vector<ToolCall> Calls() { return tool_.Calls(); }

  ToolFolder tool_;
  TempDir& dir_ = tool_.dir;
  std::vector<std::u16string> boxes_;
  std::vector<std::u16string> urls_;
  std::function<void()> while_box_is_up_;

 private:
  std::optional<ProgramWindows> windows_;
};

// The dots per inch the screen is set to (the Wine prefix's LogPixels).
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// A designed length at the screen's DPI, rounded as the class library does.
int Scaled(int value) { return MulDiv(value, ScreenDpi(), 96); }

RECT RectInParent(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

int FontHeight(HWND hwnd) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font.lfHeight;
}

// Designed at 96 dpi, the forms are scaled to the screen's DPI: at 96
// nothing moves by a pixel. This runs at 96, 144 and 192 dpi.
TEST_F(WindowsGuiTest, FormsAreScaledToTheScreensDpi) {
  Click(form().Button3);  // the About window, shown
  const struct {
    HWND form;
    int width, height;
  } clients[] = {{H(&form()), 895, 536}, {H(ui::Form1), 351, 269}};
  for (const auto& c : clients) {
    RECT client;
    GetClientRect(c.form, &client);
    EXPECT_EQ(client.right, Scaled(c.width)) << ScreenDpi() << " dpi";
    EXPECT_EQ(client.bottom, Scaled(c.height)) << ScreenDpi() << " dpi";
  }
  const struct {
    const char* name;
    const widgets::TControl* control;
    int left, top, width, height;
  } controls[] = {{"Edit1", form().Edit1, 14, 24, 687, 21},
                  {"Button5", form().Button5, 707, 22, 150, 25},
                  {"GroupBox4", form().GroupBox4, 206, 73, 667, 374},
                  {"ListBox1", form().ListBox1, 16, 28, 629, 331},
                  {"Gauge1", form().Gauge1, 16, 23, 633, 21},
                  {"About Button1", ui::Form1->Button1, 140, 220, 75, 25}};
  for (const auto& c : controls) {
    const RECT rect = RectInParent(H(c.control));
    EXPECT_EQ(rect.left, Scaled(c.left)) << c.name;
    EXPECT_EQ(rect.top, Scaled(c.top)) << c.name;
    EXPECT_EQ(rect.right, Scaled(c.left + c.width)) << c.name;
    EXPECT_EQ(rect.bottom, Scaled(c.top + c.height)) << c.name;
  }
  // A label fits its caption; only its place is designed.
  const RECT title = RectInParent(H(ui::Form1->Label1));
  EXPECT_EQ(title.left, Scaled(80));
  EXPECT_EQ(title.top, Scaled(28));
  EXPECT_EQ(FontHeight(H(form().Edit1)), Scaled(-11));
  EXPECT_EQ(FontHeight(H(ui::Form1->Label1)), Scaled(-19));
  EXPECT_EQ(SendMessageW(H(form().ListBox1), LB_GETITEMHEIGHT, 0, 0), Scaled(13));

  // The About window's caption fits its title bar, beside the close box.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT caption_font = CreateFontIndirectW(&metrics.lfSmCaptionFont);
  HDC dc = GetDC(H(ui::Form1));
  HGDIOBJ old = SelectObject(dc, caption_font);
  const std::u16string caption = Text(H(ui::Form1));
  SIZE extent{};
  GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(caption.c_str()),
                        static_cast<int>(caption.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(H(ui::Form1), dc);
  DeleteObject(caption_font);
  RECT window;
  GetWindowRect(H(ui::Form1), &window);
  EXPECT_LE(extent.cx + metrics.iSmCaptionWidth * 2, window.right - window.left);
}

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// Each window's icons are images of the sizes the system shows at the
// screen's DPI (16 and 32 pixels at 96 dpi), which the icon holds: the
// small one is no large one scaled down. This runs at 96, 120, 144 and 192
// dpi.
TEST_F(WindowsGuiTest, WindowIconsFitTheScreensDpi) {
  Click(form().Button3);  // the About window, shown
  for (HWND window : {H(&form()), H(ui::Form1)}) {
    const auto icon = [&](WPARAM which) {
      return reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    };
    EXPECT_EQ(IconWidth(icon(ICON_SMALL)), Scaled(16));
    EXPECT_EQ(IconWidth(icon(ICON_BIG)), Scaled(32));
  }
}

TEST_F(WindowsGuiTest, MainWindowIsAToolWindowOnTheTaskBarWithItsCaption) {
  EXPECT_EQ(Text(H(&form())), std::u16string(ui::kWindowCaption));
  const auto ex_style = GetWindowLongPtrW(H(&form()), GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW);
  EXPECT_EQ(GetFocus(), H(form().Edit1));
}

TEST_F(WindowsGuiTest, TabWalksTheControlsInTheDesignedOrder) {
  const std::vector<const widgets::TControl*> order = {
      form().Edit1,   form().Button5, form().Button1,  form().Button2,
      form().Button3, form().Button4, form().ListBox1, form().Edit2,
      form().Edit3,   form().Edit4,   form().Edit1};
  SetFocus(H(order[0]));
  for (std::size_t i = 1; i < order.size(); ++i) {
    PressKey(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), H(order[i])) << "step " << i;
  }
}

TEST_F(WindowsGuiTest, ProcessRunsAFolderAndShowsTheFigures) {
  dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
  dir_.Write("photos/sub/b.png", PhotoBytes(2000, 'b'));
  Type(form().Edit1, dir_ / "photos");
  Click(form().Button2);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  EXPECT_EQ(Text(H(form().Edit2)), u"5000 bytes");
  EXPECT_EQ(Text(H(form().Edit3)), u"4800 bytes");
  EXPECT_EQ(Text(H(form().Edit4)), u"0 Kb");
  EXPECT_EQ(form().Gauge1->Progress(), 100);
  EXPECT_EQ(ListCount(), 0);
  EXPECT_EQ(Calls().size(), 2u);
}

// What the tool did not clean stays in the list, in its order, and a click
// on an entry puts it into the path field.
TEST_F(WindowsGuiTest, FilesTheToolRefusedStayListedToBePickedAgain) {
  RunWhereTheToolRefusesTwoOfThree();
  EXPECT_EQ(boxes_, std::vector<std::u16string>{
                        u"Work done!\n\n2 files were left as they were; they are still in the "
                        u"list. 1 file was cleaned.\n"
                        u"2 files the tool did not clean (it ended with status 1)"});
  std::vector<std::u16string> listed;
  for (const std::u16string& entry : ui::LastListing) {
    if (!entry.ends_with(u"a.png")) listed.push_back(entry);
  }
  ASSERT_EQ(ListCount(), 2);
  EXPECT_EQ(form().ListBox1->Items.Strings(0), listed[0]);
  EXPECT_EQ(form().ListBox1->Items.Strings(1), listed[1]);
  EXPECT_EQ(Text(H(form().Edit3)), u"5900 bytes");
  EXPECT_EQ(Calls().size(), 3u);
  SendMessageW(H(form().ListBox1), LB_SETCURSEL, 1, 0);
  EXPECT_TRUE(PumpUntil([&] { return Text(H(form().Edit1)) == listed[1]; }));
}

// What Explorer hands a window that accepts dropped files: the paths in a
// DROPFILES block, posted as WM_DROPFILES; the window frees the block.
void DropFiles(HWND window, const std::vector<std::u16string>& paths) {
  std::u16string list;
  for (const std::u16string& path : paths) list += path + u'\0';
  list += u'\0';
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(char16_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(drop + 1, list.data(), list.size() * sizeof(char16_t));
  GlobalUnlock(memory);
  PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// A folder, or a photo a run takes alone, dropped from Explorer fills the
// path field, as "Specify path" would, and starts nothing; anything else
// changes nothing.
TEST_F(WindowsGuiTest, DroppedFolderOrPhotoFillsThePathField) {
  EXPECT_NE(GetWindowLongPtrW(H(&form()), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  dir_.Write("photos/a.jpg", PhotoBytes(300, 'a'));
  dir_.Write("other/b.jpg", PhotoBytes(300, 'b'));
  const std::u16string photo = U(dir_.Write("photos/c.jpeg", PhotoBytes(300, 'c')));
  const std::u16string capitals = U(dir_.Write("IMG_0001.JPG", PhotoBytes(300, 'd')));
  const std::u16string text = U(dir_.Write("notes.txt", "x"));
  const struct {
    std::vector<std::u16string> dropped;
    bool taken;
  } cases[] = {
      {{U(dir_ / "photos")}, true},
      {{photo}, true},
      {{capitals}, false},
      {{text}, false},
      {{U(dir_ / "photos"), U(dir_ / "other")}, false},
  };
  for (const auto& c : cases) {
    Type(form().Edit1, "typed before");
    ui::CurrentPath = u"before";
    DropFiles(H(&form()), c.dropped);
    Pump(50);
    EXPECT_EQ(Text(H(form().Edit1)), c.taken ? c.dropped[0] : u"typed before") << B(c.dropped[0]);
    EXPECT_EQ(ui::CurrentPath, c.taken ? c.dropped[0] : u"before") << B(c.dropped[0]);
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(Calls().empty());
}

// The visible tooltip window of this thread, if any.
HWND ShownTooltip() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (std::wstring_view(name) == TOOLTIPS_CLASSW && IsWindowVisible(hwnd)) {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A row left as it was says why: its tooltip, where the pointer rests on
// it, and its note (which screen readers are given as the row's
// description, through annotation Wine does not offer).
TEST_F(WindowsGuiTest, RowsLeftSayWhyAsTheirTooltip) {
  dir_.Write("photos/a.png", PhotoBytes(3000, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(2000, 'b'));
  const ScopedEnv refuse("VELMORA_FAKE_REFUSE", "b.png");
  const ScopedEnv error("VELMORA_FAKE_ERROR", "Corrupted JPEG image");
  Type(form().Edit1, dir_ / "photos");
  Click(form().Button2);
  ASSERT_EQ(ListCount(), 1);
  const std::u16string note =
      u"Left as it was: damaged or cut-off photo (exiftool: \u201CCorrupted JPEG image\u201D)";
  EXPECT_EQ(form().ListBox1->RowNote(0), note);
  HWND list = H(form().ListBox1);
  RECT row{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  ClientToScreen(list, &at);
  SetForegroundWindow(H(&form()));
  SetCursorPos(at.x - 5, at.y);
  Pump(100);
  SetCursorPos(at.x, at.y);
  HWND tooltip = nullptr;
  for (int waited = 0; waited < 40 && tooltip == nullptr; ++waited) {
    Pump(100);
    tooltip = ShownTooltip();
  }
  ASSERT_NE(tooltip, nullptr) << "no tooltip came";
  EXPECT_EQ(Text(tooltip), note);
  // Below the last row there is nothing to say.
  SetCursorPos(at.x, at.y + 10 * (row.bottom - row.top));
  Pump(1500);
  const HWND after = ShownTooltip();
  EXPECT_TRUE(after == nullptr || Text(after).empty());
}

// A row left as it was that the user selects by the keyboard, wherever the
// pointer is, shows its reason beside it; the focus leaving the list, or a
// row with nothing to say, takes it away.
TEST_F(WindowsGuiTest, SelectedRowLeftShowsWhyBesideIt) {
  RunWhereTheToolRefusesTwoOfThree();
  ASSERT_EQ(ListCount(), 2);
  const std::u16string why =
      u"Left as it was: file the tool did not clean (it ended with status 1)";
  HWND list = H(form().ListBox1);
  const auto beside = [list](int index, HWND tooltip) {
    RECT row{}, tip{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
    GetWindowRect(tooltip, &tip);
    return tip.top >= row.top && tip.top <= row.bottom + 3 * (row.bottom - row.top);
  };
  RECT window{};
  GetWindowRect(H(&form()), &window);
  SetCursorPos(window.left + 2, window.top + 2);  // far from the rows
  SetForegroundWindow(H(&form()));
  PressKey(list, VK_DOWN);
  ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  HWND tooltip = ShownTooltip();
  ASSERT_NE(tooltip, nullptr) << "no reason shown";
  EXPECT_EQ(Text(tooltip), why);
  EXPECT_TRUE(beside(0, tooltip));
  PressKey(list, VK_DOWN);
  ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  tooltip = ShownTooltip();
  ASSERT_NE(tooltip, nullptr) << "no reason shown for the second row";
  EXPECT_TRUE(beside(1, tooltip));
  SetFocus(H(form().Edit1));
  Pump(50);
  EXPECT_EQ(ShownTooltip(), nullptr);
  // Listed again, the rows have nothing to say.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Type(form().Edit1, dir_ / "photos");
  Click(form().Button5);
  ASSERT_EQ(ListCount(), 3);
  PressKey(list, VK_HOME);
  ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(ShownTooltip(), nullptr);
}

// Keys and clicks that reach the window while a run holds the thread wait
// in its queue; they are dropped when the run ends, not replayed: an
// impatient Enter and a click on "Process" start no second run.
TEST_F(WindowsGuiTest, InputMadeDuringARunIsNotReplayedAfterIt) {
  dir_.Write("one.jpg", PhotoBytes(5000, 'j'));
  const ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "800");
  Type(form().Edit1, dir_ / "one.jpg");
  HWND field = H(form().Edit1);
  HWND process = H(form().Button2);
  std::thread impatient([&] {
    while (Calls().empty()) Sleep(10);
    for (int press = 0; press < 2; ++press) {
      PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
      PostMessageW(field, WM_KEYUP, VK_RETURN, 0xC0000001);
    }
    PostMessageW(process, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(process, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  });
  PressKey(field, VK_RETURN);
  impatient.join();
  ASSERT_TRUE(PumpUntilPostedHandled());
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
}

enum class Phase { kTool, kLockWait };

struct BusyCase {
  const char* label;
  Phase phase;
  friend void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.label; }
};

class WhileARunHoldsTheThread : public WindowsGuiTest,
                                public ::testing::WithParamInterface<BusyCase> {};

// While the tool works on a slow photo, or the run waits for the folder's
// lock that another run holds, the window answers: the system does not
// take it for hung (it would show its ghost from 5 s on) and a message
// sent with a time-out is answered. What other programs send or post to it
// meanwhile (a click on every button, a double click on the list, text and
// a key for the path field) runs no handler, then or afterwards. Waits the
// system's five seconds.
TEST_P(WhileARunHoldsTheThread, TheWindowAnswersAndRunsNothing) {
  const std::string photo = dir_.Write("photos/a.jpg", PhotoBytes(500, 'a'));
  const bool lock_wait = GetParam().phase == Phase::kLockWait;
  const ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "7000,0");  // the first tool only
  Type(form().Edit1, dir_ / "photos");
  std::thread holder;
  if (lock_wait) {
    // Another run on the same folder, whose tool takes its time.
    holder = std::thread([&] {
      const os::NamedFolder folder(U(dir_ / "photos"));
      core::RunAndWait(core::ToolCommandLine(U(photo), U(dir_ / "photos").size(), &folder));
    });
    while (Calls().empty()) Sleep(10);
  }
  HWND window = H(&form());
  bool hung = true;
  bool answered = false;
  bool during_the_wait = false;
  std::thread other([&] {
    while (Calls().empty()) Sleep(10);
    Sleep(5500);
    hung = IsHungAppWindow(window) != FALSE;
    DWORD_PTR result = 0;
    answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
    for (const widgets::TControl* button :
         {form().Button2, form().Button5, form().Button3, form().Button1}) {
      SendMessageW(H(button), BM_CLICK, 0, 0);
    }
    HWND list = H(form().ListBox1);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    SendMessageW(H(form().Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\elsewhere"));
    SendMessageW(H(form().Edit1), WM_CHAR, L'x', 1);
    PostMessageW(H(form().Button2), BM_CLICK, 0, 0);
    // Still the first tool: the window's own, or the one it waits for.
    during_the_wait = Calls().size() == 1u;
  });
  Click(form().Button2);
  other.join();
  if (holder.joinable()) holder.join();
  ASSERT_TRUE(PumpUntilPostedHandled());
  EXPECT_TRUE(during_the_wait);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(answered);
  EXPECT_EQ(Calls().size(), lock_wait ? 2u : 1u);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  EXPECT_EQ(Text(H(form().Edit1)), U(dir_ / "photos"));
  EXPECT_FALSE(IsWindowVisible(H(ui::Form1)));
  EXPECT_EQ(SendMessageW(H(form().ListBox1), LB_GETCOUNT, 0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Phases, WhileARunHoldsTheThread,
                         ::testing::Values(BusyCase{"tool_running", Phase::kTool},
                                           BusyCase{"lock_wait", Phase::kLockWait}),
                         [](const auto& info) { return std::string(info.param.label); });

// The window's close posted while the tool works on the first of two
// photos: that photo is finished, the other is not handed over, no box
// comes, and the program ends as Exit would.
TEST_F(WindowsGuiTest, CloseDuringARunEndsTheProgramAfterTheFileInHand) {
  dir_.Write("photos/a.jpg", PhotoBytes(500, 'a'));
  dir_.Write("photos/b.jpg", PhotoBytes(500, 'b'));
  const ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "800");
  Type(form().Edit1, dir_ / "photos");
  HWND window = H(&form());
  std::thread desktop([&] {
    while (Calls().empty()) Sleep(10);
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  Click(form().Button2);
  desktop.join();
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(SendMessageW(H(form().ListBox1), LB_GETCOUNT, 0, 0), 1);
  EXPECT_TRUE(widgets::Application->Terminated());
}

// exiftool.exe beside the program is found when the program was started
// from another folder (a shortcut with another "Start in", a command
// prompt elsewhere), as one in that folder is.
TEST_F(WindowsGuiTest, ToolBesideTheProgramIsFoundFromAnyFolder) {
  fs::remove(P(dir_ / "exiftool.exe"));
  std::wstring own(MAX_PATH, L'\0');
  own.resize(GetModuleFileNameW(nullptr, own.data(), MAX_PATH));
  struct Beside {
    fs::path tool;
    ~Beside() {
      // A program that has just ended may still be mapped: its file is then
      // only marked for deletion, still found by a search for the tool but
      // impossible to start. Later tests must not find it at all.
      for (int waited = 0; waited < 200; ++waited) {
        DeleteFileW(tool.c_str());
        if (GetFileAttributesW(tool.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND) {
          return;
        }
        Sleep(50);
      }
      ADD_FAILURE() << "exiftool.exe beside the program could not be removed";
    }
  } beside{fs::path(own).parent_path() / "exiftool.exe"};
  fs::copy_file(P(FakeToolPath()), beside.tool);
  const std::string photo = dir_.Write("one.jpg", PhotoBytes(5000, 'j'));
  Type(form().Edit1, photo);
  Click(form().Button2);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].executable, FromPath(beside.tool));
  EXPECT_EQ(ReadFile(photo).size(), 4900u);
}

TEST_F(WindowsGuiTest, EnterInThePathFieldRunsASingleFile) {
  const std::string photo =
      dir_.Write("\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", PhotoBytes(5000, 'p'));
  Type(form().Edit1, photo);
  PressKey(H(form().Edit1), VK_RETURN);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  EXPECT_EQ(Text(H(form().Edit2)), u"5000 bytes");
  EXPECT_EQ(Text(H(form().Edit3)), u"4900 bytes");
  EXPECT_EQ(ListCount(), 1);
  EXPECT_EQ(form().ListBox1->Items.Strings(0), U(photo));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opened, photo);
}

TEST_F(WindowsGuiTest, QuickDoubleClickRunsTheClickedEntryNotTheFolderInTheField) {
  const std::string photo = dir_.Write("album/one.jpg", PhotoBytes(3000, 'p'));
  const std::string other = dir_.Write("album/two.jpg", PhotoBytes(3000, 'q'));
  Type(form().Edit1, dir_ / "album");
  Click(form().Button5);
  ASSERT_EQ(ListCount(), 2);
  // No tick of the timer between the click and the double click.
  DoubleClickRow(form().ListBox1->Items.Strings(0) == U(photo) ? 0 : 1);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{u"Work done!"});
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opened, photo);
  EXPECT_EQ(ReadFile(other).size(), 3000u);
}

struct ReturnCase {
  const char* label;
  BYTE modifier;  // the key held down with Return, or 0
  bool runs;
};

// Return starts a run alone or with Shift; with Ctrl it gives a line feed
// and with Alt no character at all, so neither runs. The Linux build maps
// the keys the same way.
TEST_F(WindowsGuiTest, ReturnWithModifiersStartsARunAsOnLinux) {
  dir_.Write("one.jpg", PhotoBytes(500, 'j'));
  Type(form().Edit1, "one.jpg");
  for (const ReturnCase& c :
       {ReturnCase{"plain", 0, true}, ReturnCase{"shift", VK_SHIFT, true},
        ReturnCase{"ctrl", VK_CONTROL, false}, ReturnCase{"alt", VK_MENU, false}}) {
    boxes_.clear();
    HWND edit = H(form().Edit1);
    SetFocus(edit);
    BYTE state[256] = {};
    GetKeyboardState(state);
    if (c.modifier != 0) state[c.modifier] |= 0x80;
    SetKeyboardState(state);
    const bool alt = c.modifier == VK_MENU;
    const LPARAM down = 1 | (alt ? LPARAM{1} << 29 : 0);
    PostMessageW(edit, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, VK_RETURN, down);
    PostMessageW(edit, alt ? WM_SYSKEYUP : WM_KEYUP, VK_RETURN, down | 0xC0000000);
    Pump(50);
    if (c.modifier != 0) state[c.modifier] &= 0x7F;
    SetKeyboardState(state);
    EXPECT_EQ(boxes_.size(), c.runs ? 1u : 0u) << c.label;
  }
}

TEST_F(WindowsGuiTest, ToolMissingShowsBothMessagesInOrder) {
  fs::remove(P(dir_ / "exiftool.exe"));
  Type(form().Edit1, dir_ / "x.jpg");
  Click(form().Button2);
  EXPECT_EQ(boxes_,
            (std::vector<std::u16string>{u"Can not find exiftool.exe!",
                                         u"Work done!\n\nNo file was handed to the tool."}));
  EXPECT_EQ(Text(H(form().Edit4)), u"0 Kb");
  EXPECT_EQ(ListCount(), 0);
}

TEST_F(WindowsGuiTest, ReadPathListsAndTheTimerFollowsTheSelection) {
  dir_.Write("photos/a.jpg", "a");
  dir_.Write("photos/b.jpg", "b");
  Type(form().Edit1, dir_ / "photos");
  Click(form().Button5);
  ASSERT_EQ(ListCount(), 2);
  EXPECT_EQ(ui::LastListing.size(), 2u);
  Type(form().Edit1, "typed");
  Pump(300);
  EXPECT_EQ(Text(H(form().Edit1)), u"typed");
  SendMessageW(H(form().ListBox1), LB_SETCURSEL, 1, 0);
  const std::u16string row_text = form().ListBox1->Items.Strings(1);
  EXPECT_TRUE(PumpUntil([&] { return Text(H(form().Edit1)) == row_text; }));
  // Ctrl and a click on the selected row frees the field again.
  RECT row{};
  SendMessageW(H(form().ListBox1), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
  PostMessageW(H(form().ListBox1), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at);
  PostMessageW(H(form().ListBox1), WM_LBUTTONUP, MK_CONTROL, at);
  Pump(50);
  EXPECT_EQ(SendMessageW(H(form().ListBox1), LB_GETCURSEL, 0, 0), LB_ERR);
  Type(form().Edit1, "typed again");
  Pump(300);
  EXPECT_EQ(Text(H(form().Edit1)), u"typed again");
}

// The list box keeps no strings of its own: it still answers for each
// row's text as one that does (to a screen reader, or any program that
// asks it), typing a character still moves to the next row after the
// caret that starts with it, case aside, round to the top, and a row taken
// out takes its text with it.
TEST_F(WindowsGuiTest, ListRowsAreReadByOthersAndFoundByTheirFirstCharacter) {
  HWND list = H(form().ListBox1);
  const auto row_text = [list](int row) -> std::optional<std::u16string> {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length == LB_ERR) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'#');
    const LRESULT copied = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row),
                                        reinterpret_cast<LPARAM>(text.data()));
    EXPECT_EQ(copied, length);
    EXPECT_EQ(text.back(), L'\0');
    return std::u16string(text.begin(), text.begin() + length);
  };
  const std::vector<std::u16string> rows = {u"C:\\b.jpg", u"D:\\a.jpg", u"c:\\c.jpg",
                                            u"\u00C9:\\e.jpg", u""};
  form().ListBox1->Items.Assign(rtl::StringList{rows[0], rows[1], rows[2], rows[3], rows[4]});
  for (int row = 0; row < 5; ++row) EXPECT_EQ(row_text(row), rows[row]) << row;
  EXPECT_EQ(row_text(5), std::nullopt);

  const struct {
    wchar_t key;
    int selected;
  } typed[] = {{L'c', 2}, {L'C', 0}, {L'c', 2}, {L'\u00E9', 3}, {L'x', 3}, {L'd', 1}};
  for (const auto& step : typed) {
    SendMessageW(list, WM_CHAR, step.key, 1);
    EXPECT_EQ(form().ListBox1->ItemIndex(), step.selected) << static_cast<int>(step.key);
  }

  // Read from another process, as assistive technology and automation do:
  // the system copies the rows' text across, not their item data.
  {
    const std::string out = dir_ / "rows-read-outside.txt";
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t handle[32];
    swprintf(handle, 32, L"%llx,",
             static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(list)));
    const std::wstring given = handle + P(out).wstring();
    SetEnvironmentVariableW(L"VELMORA_READ_ROWS", given.c_str());
    std::wstring command_line = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program, command_line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"VELMORA_READ_ROWS", nullptr);
    ASSERT_TRUE(started);
    // The rows are read through this thread's messages.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
      Pump(0);
    }
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exit_code, 0u);
    const std::string bytes = ReadFile(out);
    std::u16string expected;
    for (const std::u16string& row : rows) expected += row + u"\n";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2),
              expected);
  }

  form().ListBox1->DeleteSelected();
  ASSERT_EQ(ListCount(), 4);
  EXPECT_EQ(form().ListBox1->Items.Strings(1), rows[2]);
  EXPECT_EQ(row_text(1), rows[2]);
  form().ListBox1->Items.Add(u"F:\\f.jpg");
  EXPECT_EQ(row_text(4), u"F:\\f.jpg");
  EXPECT_EQ(row_text(5), std::nullopt);
}

TEST_F(WindowsGuiTest, TimerKeepsTickingWhileAMessageBoxIsUp) {
  fs::remove(P(dir_ / "exiftool.exe"));
  form().ListBox1->Items.Assign({u"C:\\picked.jpg"});
  Type(form().Edit1, "C:\\typed.jpg");
  std::u16string field_during_box;
  while_box_is_up_ = [&] {
    if (boxes_.size() != 1) return;
    SendMessageW(H(form().ListBox1), LB_SETCURSEL, 0, 0);
    PumpUntil([this] { return Text(H(form().Edit1)) == u"C:\\picked.jpg"; });
    field_during_box = Text(H(form().Edit1));
  };
  Click(form().Button2);
  EXPECT_EQ(field_during_box, u"C:\\picked.jpg");
}

TEST_F(WindowsGuiTest, DoubleClickOnAnEntryThatIsNoJpegEmptiesTheListQuietly) {
  form().ListBox1->Items.Assign({u"C:\\no\\such\\folder", u"C:\\another", u"C:\\third"});
  SendMessageW(H(form().ListBox1), LB_SETCURSEL, 0, 0);
  Pump(250);
  DoubleClickRow(0);
  EXPECT_EQ(boxes_, std::vector<std::u16string>{
                        u"Work done!\n\nNo file was found at that path: it names no folder."});
  EXPECT_EQ(ListCount(), 0);
}

TEST_F(WindowsGuiTest, AboutWindowShowsHidesAndOpensItsLinks) {
  HWND about = H(ui::Form1);
  EXPECT_FALSE(IsWindowVisible(about));
  Click(form().Button3);
  Click(form().Button3);
  EXPECT_TRUE(IsWindowVisible(about));

  for (const widgets::TLabel* link : {ui::Form1->Label5, ui::Form1->Label6}) {
    SendMessageW(H(link), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(H(link), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    Pump(20);
  }
  EXPECT_EQ(urls_, (std::vector<std::u16string>{u"https://exiftool.org",
                                                u"https://velmora.example.org/"}));
  EXPECT_TRUE(IsWindowVisible(about));

  Click(ui::Form1->Button1);
  EXPECT_FALSE(IsWindowVisible(about));
  Click(form().Button3);
  SendMessageW(about, WM_CLOSE, 0, 0);  // the close box
  EXPECT_FALSE(IsWindowVisible(about));
  EXPECT_FALSE(widgets::Application->Terminated());
}

TEST_F(WindowsGuiTest, ExitAndTheMainCloseBoxEndTheProgram) {
  Click(form().Button4);
  EXPECT_TRUE(widgets::Application->Terminated());
}

// What the real folder dialog was seen doing while it was open.
struct DialogSighting {
  HWND dialog = nullptr;
  HWND owner = nullptr;
  bool main_window_enabled = false;
  std::u16string field;
};
DialogSighting* sighting = nullptr;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (IsWindowVisible(hwnd) && std::wstring(name) == L"#32770") {
    sighting->dialog = hwnd;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK LookAtDialog(HWND, UINT, UINT_PTR id, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, 0);
  if (sighting->dialog == nullptr) return;  // not up yet: look again
  KillTimer(nullptr, id);
  sighting->owner = GetWindow(sighting->dialog, GW_OWNER);
  sighting->main_window_enabled = IsWindowEnabled(H(ui::Form5)) != FALSE;
  sighting->field = Text(H(ui::Form5->Edit1));
  PostMessageW(sighting->dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(WindowsGuiTest, RealFolderDialogHasNoOwnerAndBlocksNothing) {
  form().ListBox1->Items.Assign({u"C:\\selected"});
  SendMessageW(H(form().ListBox1), LB_SETCURSEL, 0, 0);
  Type(form().Edit2, "1 bytes");
  DialogSighting seen;
  sighting = &seen;
  SetTimer(nullptr, 0, 400, LookAtDialog);
  Click(form().Button1);  // returns when the dialog is closed
  sighting = nullptr;
  ASSERT_NE(seen.dialog, nullptr);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_TRUE(seen.main_window_enabled);
  EXPECT_EQ(seen.field, u"C:\\selected");  // Timer1 ran while it was open
  EXPECT_EQ(Text(H(form().Edit2)), u"");
  EXPECT_EQ(form().DirDialog1->DirPath(), u"");  // cancelled
}

// What the real message boxes were seen doing while they were up.
struct BoxSighting {
  HWND box = nullptr;
  HWND owner = nullptr;
  bool main_window_enabled = true;
  bool about_window_enabled = true;
  std::u16string field;
};
std::vector<BoxSighting>* box_sightings = nullptr;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (IsWindowVisible(hwnd) && std::wstring(name) == L"#32770") {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK LookAtBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;  // not up yet: look again
  BoxSighting seen;
  seen.box = box;
  seen.owner = GetWindow(box, GW_OWNER);
  seen.main_window_enabled = IsWindowEnabled(H(ui::Form5)) != FALSE;
  seen.about_window_enabled = IsWindowEnabled(H(ui::Form1)) != FALSE;
  seen.field = Text(H(ui::Form5->Edit1));
  box_sightings->push_back(seen);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// A box belongs to the active form and disables the program's other
// windows, so it cannot hide behind one and no second run can start; the
// timer goes on copying the selected entry. Here "Process" is clicked in
// the main window while the About window is open.
TEST_F(WindowsGuiTest, MessageBoxesBelongToTheActiveFormAndDisableTheOthers) {
  widgets::testing::SetMessageBoxHook(nullptr);
  fs::remove(P(dir_ / "exiftool.exe"));
  Click(form().Button3);  // the About window, shown
  form().ListBox1->Items.Assign({u"C:\\picked.jpg"});
  SendMessageW(H(form().ListBox1), LB_SETCURSEL, 0, 0);
  Type(form().Edit1, "C:\\typed.jpg");
  std::vector<BoxSighting> seen;
  box_sightings = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 300, LookAtBox);
  Click(form().Button2);  // "Can not find exiftool.exe!", then "Work done!" and why
  // The click made the main window the active one.
  KillTimer(nullptr, timer);
  box_sightings = nullptr;

  ASSERT_EQ(seen.size(), 2u);
  for (const BoxSighting& box : seen) {
    EXPECT_EQ(box.owner, H(ui::Form5)) << "the active form owns the box";
    EXPECT_FALSE(box.main_window_enabled);
    EXPECT_FALSE(box.about_window_enabled);
    EXPECT_EQ(box.field, u"C:\\picked.jpg");  // Timer1 ran while the box was up
  }
  EXPECT_TRUE(IsWindowEnabled(H(ui::Form5)));
  EXPECT_TRUE(IsWindowEnabled(H(ui::Form1)));
}

// Renders both windows to BMP files for a person to look at
// (make windows-screenshots turns them into PNG).
void SaveWindow(HWND hwnd, const std::string& path) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{
      0x4D42,
      static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + stride * height), 0,
      0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  std::ofstream out(P(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
  out.write(static_cast<const char*>(bits), static_cast<std::streamsize>(stride) * height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

std::string ScreenshotFolder() {
  if (const char* chosen = std::getenv("VELMORA_SCREENSHOT_DIR")) return chosen;
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  // The fixture works in a temporary folder: write beside the test program.
  return FromPath(fs::path(program).parent_path() / "screenshots");
}

TEST_F(WindowsGuiTest, RendersBothWindows) {
  const std::string out = ScreenshotFolder();
  fs::create_directories(P(out));
  dir_.Write("photos/a.png", PhotoBytes(300000, 'a'));
  dir_.Write("photos/b.png", PhotoBytes(200000, 'b'));
  Type(form().Edit1, dir_ / "photos");
  Click(form().Button2);
  Click(form().Button5);
  Type(form().Edit1, dir_ / "photos");
  Pump(200);
  SaveWindow(H(&form()), out + "/main-window.bmp");
  Click(form().Button3);
  Pump(200);
  SaveWindow(H(ui::Form1), out + "/about-window.bmp");
  // The sizes of the frames around the designed client areas.
  EXPECT_GT(fs::file_size(P(out + "/main-window.bmp")), 895u * 536u * 3u);
  EXPECT_GT(fs::file_size(P(out + "/about-window.bmp")), 351u * 269u * 3u);
}

}  // namespace
