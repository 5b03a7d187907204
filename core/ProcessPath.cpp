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

// Before, tool, after for one file; returns the two sizes through the totals
// and shows them as each becomes known, and tells what became of the file
// (see CleanFile). An empty path names no file: it counts 0 bytes and the
// tool is not started for it. Neither is it for anything but a regular
// file of a kind the tool cleans whole, reached as it was listed (see
// ToolCommandLine); such a path counts its sizes as found. A listed file
// is measured as the tool reaches it, a path typed alone as the system
// finds it.
FileOutcome ProcessOneFile(RunWindow& window, const os::CommandLine& command,
                           const ToolWaits& waits, std::int64_t& total_before,
                           std::int64_t& total_after) {
  const os::FileArgument& file = *command.file;
  const auto size = [&file] {
    return file.root != nullptr ? FileSizeOf(file) : FileSizeOf(file.path);
  };
  total_before = AddSaturating(total_before, size());
  window.SetEdit2Text(SizeText(total_before, u"bytes"));
  FileOutcome outcome;
  if (!file.path.empty()) outcome = CleanFile(command, waits);
  total_after = AddSaturating(total_after, size());
  window.SetEdit3Text(SizeText(total_after, u"bytes"));
  return outcome;
}

// How a run waits for its tools and for locks held elsewhere: the window
// answers meanwhile, and once closing the program was asked for, no lock
// is waited for, no tool starts again for the same file, and the tool in
// hand is ended kCloseGraceMilliseconds after the run first saw the
// request.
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

// A row of the last listing run alone: see ProcessPath. Returns what the
// closing box says besides "Work done!".
std::u16string ProcessRow(RunWindow& window, const std::u16string& path,
                          rtl::StringList& last_listing, ListedFolder& listed,
                          const ToolWaits& waits, std::int64_t& total_before,
                          std::int64_t& total_after) {
  const os::NamedFolder folder(listed.path);
  const bool same_folder = folder.IsOpen() && folder.Identity() == listed.identity;
  const os::CommandLine command = ToolCommandLine(path, listed.path.size(), &folder);
  if (IsSingleJpegPath(path)) {
    window.ListBox1Add(path);
    if (!same_folder) {
      // Nothing of another folder is measured or handed over.
      window.SetEdit2Text(SizeText(0, u"bytes"));
      window.SetEdit3Text(SizeText(0, u"bytes"));
      window.ListBox1SetNote(
          window.ListBox1Count() - 1,
          u"Left as it was: the folder that was listed is no longer at that path");
      return FilesLeft(1, 0) + u"\n" + std::u16string(kListedFolderChangedMessage);
    }
    // Left as it was, whatever it has become: a link, a folder, or gone.
    const FileOutcome outcome = ProcessOneFile(window, command, waits, total_before, total_after);
    return outcome.cleaned ? u"" : OneLeft(window, outcome);
  }
  // The folder way, for what was listed as a file: nothing is listed,
  // whatever the file has become.
  last_listing = {};
  listed = {path, std::nullopt};
  window.ListBox1Assign(last_listing);
  window.Gauge1SetMaxValue(100);
  window.Gauge1SetProgress(0);
  if (!same_folder) return std::u16string(kListedFolderChangedMessage);
  os::FindData entry;
  const bool is_file =
      os::LookupFile(*command.file, entry) &&
      (entry.attributes & (os::kAttributeDirectory | os::kAttributeReparsePoint)) == 0;
  return std::u16string(is_file ? kNamesAFileMessage : kNothingFoundMessage);
}

// Why a folder run found nothing: an empty folder, a file, or nothing.
std::u16string_view NothingFoundIn(const std::u16string& path, bool names_a_folder) {
  if (names_a_folder) return kNothingFoundMessage;
  return NamesAnEntry(path) ? kNamesAFileMessage : kNamesNoFolderMessage;
}

}  // namespace

bool IsSingleJpegPath(std::u16string_view path) {
  return path.ends_with(u".jpg") || path.ends_with(u".jpeg");
}

void ProcessPath(RunWindow& window, SharedWithWindow& shared, const RunLimits& limits) {
  std::u16string& current_path = shared.current_path;
  rtl::StringList& last_listing = shared.last_listing;
  ListedFolder& listed_folder = shared.listed_folder;
  window.SetEdit2Text(u"");
  window.SetEdit3Text(u"");
  window.SetEdit4Text(u"");

  current_path = window.Edit1Text();
  if (current_path.empty()) return;
  const std::u16string path = current_path;
  std::int64_t total_before = 0;
  std::int64_t total_after = 0;
  std::u16string besides;  // what the closing box says after "Work done!"
  // Locks held elsewhere cost the whole run half a minute per folder at
  // most, and the window answers meanwhile.
  RunWaits run_waits(window, limits);
  const ToolWaits& waits = run_waits.ForTools();

  if (!os::IsProgramPresent(u"exiftool.exe")) {
    window.ShowMessage(kToolMissingMessage);
    besides = kNothingHandedOverMessage;
  } else if (listed_folder.identity && IsListed(last_listing, path)) {
    // Before the tests below, which follow links: a row is a file, reached
    // only the listing's way, whatever has taken its place since.
    besides =
        ProcessRow(window, path, last_listing, listed_folder, waits, total_before, total_after);
  } else if (IsSingleJpegPath(path) && (NamesNoFile(path) || !os::IsFolder(path))) {
    // A folder named like a photo goes the folder way: handed to the tool it
    // would be stripped at its top level only, and counted as 0 bytes.
    window.ListBox1Add(path);
    const FileOutcome outcome =
        ProcessOneFile(window, ToolCommandLine(FileBehind(path)), waits, total_before, total_after);
    if (!outcome.cleaned) {
      besides =
          NamesAnEntry(path) ? OneLeft(window, outcome) : std::u16string(kNothingFoundMessage);
    }
  } else {
    // Opened once: the listing and every file's walk start from here, so
    // the path is followed as typed this once only.
    const os::NamedFolder folder(NamesNoFile(path) ? u"" : path);
    last_listing = ListTree(folder, listed_folder);
    window.ListBox1Assign(last_listing);
    const int count = window.ListBox1Count();
    window.Gauge1SetMaxValue(100);
    window.Gauge1SetProgress(0);
    // Last entry first, so each finished file is the list's last entry but
    // for those left as they were, which stay in their order behind it. A
    // file gone by its turn goes from the list too: nothing is left of it.
    // Once closing the program was asked for, no further file goes.
    int gone = 0;
    int cleaned = 0;
    LeftReasons left;
    for (int i = count - 1; i >= 0 && !window.CloseRequested(); --i) {
      const FileOutcome outcome =
          ProcessOneFile(window, ListedCommandLine(window.ListBox1Item(i), folder), waits,
                         total_before, total_after);
      if (outcome.cleaned || outcome.process.gone) {
        window.ListBox1DeleteAt(i);
        gone += outcome.process.gone ? 1 : 0;
        cleaned += outcome.cleaned ? 1 : 0;
      } else {
        const LeftReason reason = ReasonLeft(outcome);
        window.ListBox1SetNote(i, RowNote(reason));
        left.Add(reason);
      }
      window.ListBox1Refresh();
      const std::int64_t done = count - i;
      window.Gauge1SetProgress(static_cast<int>(done * 100 / count));
      window.KeepAnswering();
    }
    if (left.files() > 0) AddLine(besides, left.Said(cleaned));
    if (gone > 0) AddLine(besides, FilesGone(gone));
    if (count == 0) besides = NothingFoundIn(path, folder.IsOpen());
  }

  window.SetEdit4Text(SizeText((total_before - total_after) / 1024, u"Kb"));
  if (window.CloseRequested()) return;  // the program ends, with nobody to read a box
  window.ShowMessage(besides.empty() ? std::u16string(kWorkDoneMessage)
                                     : std::u16string(kWorkDoneMessage) + u"\n\n" + besides);
}

}  // namespace core
