// Seams for tests: the modal boxes, the folder chooser and the browser go
// through these hooks when set, so a test answers them instead of a person
// and never races a real modal loop. The same hooks serve every backend.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace widgets::testing {

enum class BoxKind { kMessage, kError };

// Called instead of showing a message box; returning acts as pressing OK.
using MessageBoxHook = std::function<void(BoxKind kind, std::u16string_view text)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Called instead of showing the folder chooser: a path to confirm it, or
// nullopt to cancel.
using FolderDialogHook = std::function<std::optional<std::u16string>(std::u16string_view title)>;
void SetFolderDialogHook(FolderDialogHook hook);

// Called instead of handing an address to the browser.
using OpenUrlHook = std::function<void(std::u16string_view url)>;
void SetOpenUrlHook(OpenUrlHook hook);

// What the backends call.
const MessageBoxHook& MessageBoxHookOrNull();
const FolderDialogHook& FolderDialogHookOrNull();
const OpenUrlHook& OpenUrlHookOrNull();

}  // namespace widgets::testing
