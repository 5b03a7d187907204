#include "core/ProcessPath.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Cleaning.h"
#include "core/ListFiles.h"
#include "core/Paths.h"
#include "core/Reasons.h"
#include "core/SizeText.h"
#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/process.h"

namespace core {
namespace {

// Totals stop at the largest byte count instead of wrapping round: sparse
// files can add up past it.
std::int64_t AddSaturating(std::int64_t total, std::int64_t size) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  return size > kMax - total ? kMax : total + size;
}

// How a run waits for its tools and for locks held elsewhere: the window
// answers meanwhile, and once closing the program was asked for, no lock
// is waited for, no tool starts again for the same file, and the tool in
// hand is ended once the run's close grace (RunLimits) has passed since it
// first saw the request.
class RunWaits {
 public:
  RunWaits(RunWindow& window, const RunLimits& limits)
      : window_(window), close_grace_(limits.close_grace_milliseconds) {
    lock_waits_.budget = limits.lock_wait_milliseconds;
    lock_waits_.meanwhile = [this] {
      window_.KeepAnswering();
      return !window_.CloseRequested();
    };
    tool_waits_ = {[this] { return WhileRunning(); }, &lock_waits_,
                   [this] { return !window_.CloseRequested(); }};
  }
  RunWaits(const RunWaits&) = delete;
  RunWaits& operator=(const RunWaits&) = delete;

  const ToolWaits& ForTools() const { return tool_waits_; }

 private:
  using Clock = std::chrono::steady_clock;

  bool WhileRunning() {
    window_.KeepAnswering();
    if (!window_.CloseRequested()) return true;
    const Clock::time_point now = Clock::now();
    if (!close_seen_) close_seen_ = now;
    return now - *close_seen_ < std::chrono::milliseconds(close_grace_);
  }

  RunWindow& window_;
  int close_grace_;           // milliseconds
  os::LockWaits lock_waits_;  // across the run's files: see os::LockWaits
  ToolWaits tool_waits_;
  std::optional<Clock::time_point> close_seen_;
};

// One run's state beside the window's: how it waits, and the running
// totals of the sizes before and after.
struct Run {
  RunWindow& window;
  const ToolWaits& waits;
  std::int64_t total_before = 0;
  std::int64_t total_after = 0;
};

// Before, tool, after for one file: adds its sizes to the totals and shows
// each as it becomes known, and tells what became of the file (see
// CleanFile). An empty path names no file: it counts 0 bytes and no tool
// starts for it. Nor does one for anything but a regular file of a kind
// the tool cleans whole, reached as it was listed (ToolCommandLine). A
// listed file is measured as the tool reaches it, a path typed alone as
// the system finds it.
FileOutcome ProcessOneFile(Run& run, const os::CommandLine& command) {
  const os::FileArgument& file = *command.file;
  const auto size = [&file] {
    return file.root != nullptr ? FileSizeOf(file) : FileSizeOf(file.path);
  };
  run.total_before = AddSaturating(run.total_before, size());
  run.window.SetEdit2Text(SizeText(run.total_before, u"bytes"));
  FileOutcome outcome;
  if (!file.path.empty()) outcome = CleanFile(command, run.waits);
  run.total_after = AddSaturating(run.total_after, size());
  run.window.SetEdit3Text(SizeText(run.total_after, u"bytes"));
  return outcome;
}

// The tool's command for a listed entry: the listing joined the folder the
// user named and a separator in front of every entry, and the tool reaches
// the entry from there.
os::CommandLine ListedCommandLine(std::u16string_view entry, const os::NamedFolder& folder) {
  const std::u16string& named = folder.path();
  const bool below = entry.size() > named.size() && entry.starts_with(named) &&
                     entry[named.size()] == os::kPathSeparator;
  return below ? ToolCommandLine(entry, named.size(), &folder) : ToolCommandLine(entry);
}

// The file a single-file run works on. For a link it is the file the link
// finally points to: the tool writes a new file and renames it over the name
// it was given, which would replace the link by a stripped copy and leave
// the photo itself as it was. Empty when the link leads nowhere.
std::u16string FileBehind(const std::u16string& path) {
  if (NamesNoFile(path)) return path;
  std::u16string target;
  return os::ResolveLink(path, target) ? target : path;
}

// Whether `path` is exactly one of the listing's entries.
bool IsListed(const rtl::StringList& listing, std::u16string_view path) {
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const auto [head, tail] = listing.Parts(i);
    if (head.size() + tail.size() == path.size() && path.starts_with(head) &&
        path.substr(head.size()) == tail) {
      return true;
    }
  }
  return false;
}

bool NamesAnEntry(const std::u16string& path) {
  os::FindData entry;
  return !NamesNoFile(path) && os::LookupFirst(path, entry);
}

// The closing box's count line when files were left: those left, then
// those cleaned, so that a run that cleaned most reads as such.
std::u16string FilesLeft(int left, int cleaned) {
  std::u16string line =
      Decimal(left) + (left == 1 ? u" file was left as it was; it is still in the list."
                                 : u" files were left as they were; they are still in the list.");
  if (cleaned == 0) return line + u" No file was cleaned.";
  return line + u" " + Decimal(cleaned) +
         (cleaned == 1 ? u" file was cleaned." : u" files were cleaned.");
}

// Files that were not there by their turn were not left as they were: they
// are not anywhere to be left.
std::u16string FilesGone(int gone) {
  return Decimal(gone) + (gone == 1 ? u" listed file was gone by its turn."
                                    : u" listed files were gone by their turn.");
}

// The lines the closing box adds, one a line.
void AddLine(std::u16string& text, std::u16string_view line) {
  if (!text.empty()) text += u'\n';
  text += line;
}

// The reasons files were left for, counted.
class LeftReasons {
 public:
  void Add(const LeftReason& reason) {
    for (auto& [known, count] : counts_) {
      if (known == reason) {
        ++count;
        return;
      }
    }
    counts_.emplace_back(reason, 1);
  }

  int files() const {
    int files = 0;
    for (const auto& [reason, count] : counts_) files += count;
    return files;
  }

  // What the closing box says of them: how many, beside how many files
  // were cleaned, then why.
  std::u16string Said(int cleaned) const { return FilesLeft(files(), cleaned) + u"\n" + Lines(); }

 private:
  // One a line, most common first (in the order first met where counts
  // are equal), five at most, then how many files the rest are.
  std::u16string Lines() const {
    constexpr std::size_t kShown = 5;
    auto sorted = counts_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::u16string text;
    int more = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const auto& [reason, count] = sorted[i];
      if (i < kShown) {
        AddLine(text, Decimal(count) + u" " + (count == 1 ? reason.one : reason.many));
      } else {
        more += count;
      }
    }
    if (more > 0) AddLine(text, u"and " + Decimal(more) + u" more");
    return text;
  }

  std::vector<std::pair<LeftReason, int>> counts_;
};

// The box's lines for one file left as it was, the list's last row, which
// says why too.
std::u16string OneLeft(RunWindow& window, const FileOutcome& outcome) {
  const LeftReason reason = ReasonLeft(outcome);
  window.ListBox1SetNote(window.ListBox1Count() - 1, RowNote(reason));
  LeftReasons reasons;
  reasons.Add(reason);
  return reasons.Said(0);
}

// A photo's row of the last listing, run alone. Returns the closing box's
// lines after "Work done!".
std::u16string RowAsPhoto(Run& run, const std::u16string& path, const os::CommandLine& command,
                          bool same_folder) {
  RunWindow& window = run.window;
  window.ListBox1Add(path);
  if (!same_folder) {
    // Nothing of another folder is measured or handed over.
    window.SetEdit2Text(SizeText(0, u"bytes"));
    window.SetEdit3Text(SizeText(0, u"bytes"));
    window.ListBox1SetNote(window.ListBox1Count() - 1,
                           u"Left as it was: the folder that was listed is no longer at that path");
    return FilesLeft(1, 0) + u"\n" + std::u16string(kListedFolderChangedMessage);
  }
  // Left as it was, whatever it has become: a link, a folder, or gone.
  const FileOutcome outcome = ProcessOneFile(run, command);
  return outcome.cleaned() ? u"" : OneLeft(window, outcome);
}

// Any other row of the last listing goes the folder way, and lists
// nothing, whatever the file has become. Returns the closing box's lines
// after "Work done!".
std::u16string RowAsFolder(RunWindow& window, const std::u16string& path,
                           const os::CommandLine& command, bool same_folder,
                           SharedWithWindow& shared) {
  shared.last_listing = {};
  shared.listed_folder = {path, std::nullopt};
  window.ListBox1Assign(shared.last_listing);
  window.Gauge1SetMaxValue(100);
  window.Gauge1SetProgress(0);
  if (!same_folder) return std::u16string(kListedFolderChangedMessage);
  os::FindData entry;
  const bool is_file =
      os::LookupFile(*command.file, entry) &&
      (entry.attributes & (os::kAttributeDirectory | os::kAttributeReparsePoint)) == 0;
  return std::u16string(is_file ? kNamesAFileMessage : kNothingFoundMessage);
}

// A row of the last listing, run again (a double click): a file, reached
// only as the listing reached it, from the very folder listed. Returns the
// closing box's lines after "Work done!".
std::u16string ProcessRow(Run& run, const std::u16string& path, SharedWithWindow& shared) {
  const ListedFolder& listed = shared.listed_folder;
  const os::NamedFolder folder(listed.path);
  const bool same_folder = folder.IsOpen() && folder.Identity() == listed.identity;
  const os::CommandLine command = ToolCommandLine(path, listed.path.size(), &folder);
  if (IsSingleJpegPath(path)) return RowAsPhoto(run, path, command, same_folder);
  return RowAsFolder(run.window, path, command, same_folder, shared);
}

// Why a folder run found nothing: an empty folder, a file, or nothing.
std::u16string_view NothingFoundIn(const std::u16string& path, bool names_a_folder) {
  if (names_a_folder) return kNothingFoundMessage;
  return NamesAnEntry(path) ? kNamesAFileMessage : kNamesNoFolderMessage;
}

// A path taken as one photo (see IsSingleJpegPath). Returns the closing
// box's lines after "Work done!".
std::u16string SingleFileRun(Run& run, const std::u16string& path) {
  run.window.ListBox1Add(path);
  const FileOutcome outcome = ProcessOneFile(run, ToolCommandLine(FileBehind(path)));
  if (outcome.cleaned()) return u"";
  return NamesAnEntry(path) ? OneLeft(run.window, outcome) : std::u16string(kNothingFoundMessage);
}

// A folder: listed into the list, then each listed file in turn, the last
// first, so each finished file is the list's last entry. Returns the
// closing box's lines after "Work done!".
std::u16string FolderRun(Run& run, const std::u16string& path, SharedWithWindow& shared) {
  RunWindow& window = run.window;
  // Opened once: the listing and every file's walk start from here, so
  // the path is followed as typed this once only.
  const os::NamedFolder folder(NamesNoFile(path) ? u"" : path);
  shared.last_listing = ListTree(folder, shared.listed_folder);
  window.ListBox1Assign(shared.last_listing);
  const int count = window.ListBox1Count();
  window.Gauge1SetMaxValue(100);
  window.Gauge1SetProgress(0);
  int gone = 0;
  int cleaned = 0;
  LeftReasons left;
  // Once closing the program was asked for, no further file goes.
  for (int i = count - 1; i >= 0 && !window.CloseRequested(); --i) {
    const FileOutcome outcome =
        ProcessOneFile(run, ListedCommandLine(window.ListBox1Item(i), folder));
    if (outcome.cleaned() || outcome.state == FileState::gone) {
      // A file gone by its turn goes from the list too: nothing is left of it.
      window.ListBox1DeleteAt(i);
      gone += outcome.state == FileState::gone ? 1 : 0;
      cleaned += outcome.cleaned() ? 1 : 0;
    } else {
      // Beyond the plain steps: a file left as it was keeps its entry, in
      // its order behind the run's, and says why.
      const LeftReason reason = ReasonLeft(outcome);
      window.ListBox1SetNote(i, RowNote(reason));
      left.Add(reason);
    }
    window.ListBox1Refresh();
    const std::int64_t done = count - i;
    window.Gauge1SetProgress(static_cast<int>(done * 100 / count));
    window.KeepAnswering();
  }
  if (count == 0) return std::u16string(NothingFoundIn(path, folder.IsOpen()));
  std::u16string lines;
  if (left.files() > 0) AddLine(lines, left.Said(cleaned));
  if (gone > 0) AddLine(lines, FilesGone(gone));
  return lines;
}

}  // namespace

bool IsSingleJpegPath(std::u16string_view path) {
  return path.ends_with(u".jpg") || path.ends_with(u".jpeg");
}

void ProcessPath(RunWindow& window, SharedWithWindow& shared, const RunLimits& limits) {
  window.SetEdit2Text(u"");
  window.SetEdit3Text(u"");
  window.SetEdit4Text(u"");
  shared.current_path = window.Edit1Text();
  if (shared.current_path.empty()) return;
  const std::u16string path = shared.current_path;
  RunWaits run_waits(window, limits);
  Run run{window, run_waits.ForTools()};
  std::u16string closing_lines;  // what the closing box says after "Work done!"

  if (!os::IsProgramPresent(u"exiftool.exe")) {
    window.ShowMessage(kToolMissingMessage);
    closing_lines = kNothingHandedOverMessage;
  } else if (shared.listed_folder.identity && IsListed(shared.last_listing, path)) {
    // Beyond the plain steps: a row of the last listing (a double click) is
    // a file, reached only the listing's way, whatever has taken its place
    // since. Before the tests below, which follow links.
    closing_lines = ProcessRow(run, path, shared);
  } else if (IsSingleJpegPath(path) && (NamesNoFile(path) || !os::IsFolder(path))) {
    // Beyond the plain steps: a path named like a photo is one photo only
    // when it is no folder; a folder so named goes the folder way below
    // (handed to the tool it would be stripped at its top level only, and
    // counted as 0 bytes).
    closing_lines = SingleFileRun(run, path);
  } else {
    closing_lines = FolderRun(run, path, shared);
  }

  window.SetEdit4Text(SizeText((run.total_before - run.total_after) / 1024, u"Kb"));
  if (window.CloseRequested()) return;  // the program ends, with nobody to read a box
  window.ShowMessage(closing_lines.empty()
                         ? std::u16string(kWorkDoneMessage)
                         : std::u16string(kWorkDoneMessage) + u"\n\n" + closing_lines);
}

}  // namespace core
