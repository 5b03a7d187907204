// The Win32 backend of the window-class layer: the message boxes, the folder chooser and addresses.
#include "widgets/win32/Shared.h"

namespace widgets {

using namespace backend;

namespace backend {

void ShowBox(testing::BoxKind kind, std::u16string_view text) {
  const std::wstring title = Application != nullptr ? Wide(Application->Title) : L"Velmora";
  // The box belongs to the program's active form, so it can never sit
  // behind it, and is modal to the whole program, as the class library
  // makes its boxes: the other windows of the program are disabled while it
  // is up (MessageBoxW disables its owner). Its loop still delivers timer
  // messages.
  HWND owner = GetActiveWindow();
  if (owner == nullptr || dynamic_cast<TForm*>(FromHwnd(owner)) == nullptr) {
    owner = Application != nullptr && Application->MainForm() != nullptr
                ? H(Application->MainForm())
                : nullptr;
  }
  struct Disabling {
    HWND owner;
    std::vector<HWND> disabled;
  } disabling{owner, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM context) -> BOOL {
        auto* d = reinterpret_cast<Disabling*>(context);
        if (hwnd != d->owner && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
          EnableWindow(hwnd, FALSE);
          d->disabled.push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabling));
  UINT flags = MB_OK | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL);
  if (kind == testing::BoxKind::kError) flags |= MB_ICONERROR;
  MessageBoxW(owner, Wide(text).c_str(), title.c_str(), flags);
  for (HWND hwnd : disabling.disabled) EnableWindow(hwnd, TRUE);
}

bool ChooseFolder(std::u16string_view title, std::u16string& path) {
  wchar_t display_name[261] = {};
  const std::wstring title_text = Wide(title);  // empty, never null
  BROWSEINFOW info;
  ZeroMemory(&info, sizeof(info));
  info.hwndOwner = nullptr;
  info.pidlRoot = nullptr;
  info.pszDisplayName = display_name;
  info.lpszTitle = title_text.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = nullptr;
  info.lParam = 0;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return false;
  wchar_t buffer[261] = {};
  // A confirmed item that yields no path is taken as no choice.
  const bool converted = SHGetPathFromIDListW(chosen, buffer) != FALSE;
  CoTaskMemFree(chosen);
  if (!converted) return false;
  path = Text16(buffer, wcsnlen(buffer, 261));
  return true;
}

void OpenAddress(TForm* owner, std::u16string_view url) {
  ShellExecuteW(owner != nullptr ? H(owner) : nullptr, L"open", Wide(url).c_str(), nullptr, nullptr,
                SW_SHOW);
}

}  // namespace backend

}  // namespace widgets
