// The modal message box, the shell's folder chooser and opening addresses.
#pragma once

#include <string>
#include <string_view>

namespace widgets {

class TForm;

// A modal box with the text and one OK button, titled with the application's
// title; returns when the user has closed it. While it is up the program's
// windows take no input, but timers go on.
void ShowMessage(std::u16string_view text);

// The same box with an error icon, as the default error handler shows it.
void ShowErrorMessage(std::u16string_view text);

// The system's folder chooser, folders only, owned by no window and blocking
// none: the program's windows keep taking input while it is open. Returns
// true when the user confirmed a folder, whose full path then is in `path`;
// on cancel `path` is left as it was.
bool BrowseForFolderDialog(std::u16string_view title, std::u16string& path);

// Hands a web address to the user's browser; failures are not reported.
void OpenUrl(TForm* owner, std::u16string_view url);

}  // namespace widgets
