// The processing run: one path from the path field, the tool over every file
// of it, and the running figures in the main window.
#pragma once

#include <string>
#include <string_view>

#include "core/ListFiles.h"
#include "os/lock.h"
#include "rtl/StringList.h"

namespace core {

// What a run shares with the main window, kept from one run to the next:
// the path it last took, the newest folder listing (the list box holds a
// copy of its strings) and the folder that listing was made of, as it was
// typed and as it was then.
struct SharedWithWindow {
  std::u16string current_path;
  rtl::StringList last_listing;
  ListedFolder listed_folder;
};

// How long the file in hand may still take once closing the program was
// asked for: a photo the tool has not written by then stays as it was.
inline constexpr int kCloseGraceMilliseconds = 10000;

// How long a run may wait: for the lock on one folder that another program
// holds (in all, however many of its files wait), and for the file in hand
// once closing was asked for. The program's are the constants above; tests
// give shorter ones.
struct RunLimits {
  int lock_wait_milliseconds = os::kLockWaitMilliseconds;
  int close_grace_milliseconds = kCloseGraceMilliseconds;
};

inline constexpr std::u16string_view kToolMissingMessage = u"Can not find exiftool.exe!";
inline constexpr std::u16string_view kWorkDoneMessage = u"Work done!";
// What the closing box says after "Work done!" and a blank line, when it
// says more: why nothing was processed. (How many files were left as they
// were is said in the same place.)
inline constexpr std::u16string_view kNothingFoundMessage = u"No file was found at that path.";
// After "Can not find exiftool.exe!": "Work done!" alone would read as every
// file cleaned.
inline constexpr std::u16string_view kNothingHandedOverMessage = u"No file was handed to the tool.";
inline constexpr std::u16string_view kNamesNoFolderMessage =
    u"No file was found at that path: it names no folder.";
inline constexpr std::u16string_view kListedFolderChangedMessage =
    u"The folder that was listed is no longer at that path, so nothing was handed to the tool. "
    u"Read path lists what is there now.";
inline constexpr std::u16string_view kNamesAFileMessage =
    u"No file was found at that path: it names a file, not a folder. Only a path that ends in "
    u".jpg or .jpeg, in lower case, is taken as one photo.";

// What a run needs of the main window, by control. The run works on these
// alone, so it can be driven without any window. An operation may throw (a
// list that refuses an entry); the run then stops where it is.
class RunWindow {
 public:
  virtual ~RunWindow() = default;

  virtual std::u16string Edit1Text() = 0;
  virtual void SetEdit2Text(std::u16string_view text) = 0;  // size before
  virtual void SetEdit3Text(std::u16string_view text) = 0;  // size after
  virtual void SetEdit4Text(std::u16string_view text) = 0;  // space saved

  virtual void ListBox1Add(const std::u16string& entry) = 0;
  virtual void ListBox1Assign(const rtl::StringList& entries) = 0;
  virtual int ListBox1Count() = 0;
  virtual std::u16string ListBox1Item(int index) = 0;
  // Selects the entry at `index` and deletes the selection; afterwards no
  // entry is selected.
  virtual void ListBox1DeleteAt(int index) = 0;
  virtual void ListBox1Refresh() = 0;
  // Why the entry at `index` was left as it was: its tooltip, and what
  // screen readers tell of it besides its text.
  virtual void ListBox1SetNote(int index, std::u16string_view note) = 0;

  virtual void Gauge1SetMaxValue(int value) = 0;
  virtual void Gauge1SetProgress(int value) = 0;

  // Called every os::kWaitCallbackMilliseconds while the run waits, for a
  // tool or for a folder's lock that another program holds, and after each
  // file: the window draws what it held back and answers the window system
  // (what it asks to be drawn, the desktop's pings, messages other programs
  // send), and runs no handler meanwhile, so that it does not look hung.
  virtual void KeepAnswering() = 0;
  // Whether closing the program was asked for during the run (the close
  // box, the desktop, a log-out). The run then hands no further file over,
  // ends a tool still running its close grace (RunLimits) after it first
  // sees the request, and shows no closing box; the window ends the program
  // once the run has returned.
  virtual bool CloseRequested() = 0;

  // A modal box with one OK button; returns once the user has closed it.
  virtual void ShowMessage(std::u16string_view text) = 0;
};

// True when the text ends in ".jpg" or ".jpeg", in exactly that case.
bool IsSingleJpegPath(std::u16string_view path);

// One processing run of the path in the path field.
//
// It sets `shared.current_path` to the field's text and, for a folder,
// `last_listing` and `listed_folder` to the new listing and the folder it
// was made of. A row of the last listing (a double click) is a file,
// reached only as the listing reached it, from the very folder listed and
// without following a link; a row that is not a photo by its name lists
// nothing.
//
// A file counts as cleaned only on the tool's word (see CleanFile); every
// other file is left as it was, among them those of a folder whose lock
// another program held as long as `limits` lets the run wait. In a folder
// run the files left keep their entries, in order, each with its reason;
// a file gone by its turn loses its entry. The closing box starts with
// "Work done!" and then says how many files were left and cleaned, why,
// and how many were gone, or that nothing was found.
void ProcessPath(RunWindow& window, SharedWithWindow& shared, const RunLimits& limits = {});

}  // namespace core
