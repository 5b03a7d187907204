#include "core/ProcessPath.h"

#include <cstdint>
#include <limits>

#include "core/ListFiles.h"
#include "core/Paths.h"
#include "core/SizeText.h"
#include "core/ToolRunner.h"
#include "os/os.h"

namespace core {
namespace {

// Totals stop at the largest byte count instead of wrapping round: sparse
// files can add up past it.
std::int64_t AddSaturating(std::int64_t total, std::int64_t size) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  return size > kMax - total ? kMax : total + size;
}

// Before, tool, after for one file; returns the two sizes through the totals
// and shows them as each becomes known. An empty path names no file: it
// counts 0 bytes and the tool is not started for it. Neither is it for
// anything but a regular file reached as it was listed (see ToolCommandLine);
// such a path counts its sizes as found.
void ProcessOneFile(RunWindow& window, const os::CommandLine& command, std::int64_t& total_before,
                    std::int64_t& total_after) {
  const std::u16string& path = command.file->path;
  total_before = AddSaturating(total_before, FileSizeOf(path));
  window.SetEdit2Text(SizeText(total_before, u"bytes"));
  if (!path.empty()) RunAndWait(command, [&window] { window.ToolStillRunning(); });
  total_after = AddSaturating(total_after, FileSizeOf(path));
  window.SetEdit3Text(SizeText(total_after, u"bytes"));
}

// The tool's command for a listed entry: the listing joined the folder the
// user named and a separator in front of every entry, and the tool reaches
// the entry from there.
os::CommandLine ListedCommandLine(std::u16string_view entry, std::u16string_view folder) {
  const bool below = entry.size() > folder.size() && entry.starts_with(folder) &&
                     entry[folder.size()] == os::kPathSeparator;
  return below ? ToolCommandLine(entry, folder.size()) : ToolCommandLine(entry);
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

}  // namespace

bool IsSingleJpegPath(std::u16string_view path) {
  return path.ends_with(u".jpg") || path.ends_with(u".jpeg");
}

void ProcessPath(RunWindow& window, std::u16string& current_path, rtl::StringList& last_listing) {
  window.SetEdit2Text(u"");
  window.SetEdit3Text(u"");
  window.SetEdit4Text(u"");

  current_path = window.Edit1Text();
  if (current_path.empty()) return;
  const std::u16string path = current_path;
  std::int64_t total_before = 0;
  std::int64_t total_after = 0;

  if (!os::IsProgramPresent(u"exiftool.exe")) {
    window.ShowMessage(kToolMissingMessage);
  } else if (IsSingleJpegPath(path) && (NamesNoFile(path) || !os::IsFolder(path))) {
    // A folder named like a photo goes the folder way: handed to the tool it
    // would be stripped at its top level only, and counted as 0 bytes.
    window.ListBox1Add(path);
    ProcessOneFile(window, ToolCommandLine(FileBehind(path)), total_before, total_after);
  } else {
    last_listing = ListFiles(path, u"*.*", /*recurse=*/true, /*include_all=*/true);
    window.ListBox1Assign(last_listing);
    const int count = window.ListBox1Count();
    window.Gauge1SetMaxValue(100);
    window.Gauge1SetProgress(0);
    // Last entry first, so each finished file is the list's last entry.
    for (int i = count - 1; i >= 0; --i) {
      ProcessOneFile(window, ListedCommandLine(window.ListBox1Item(i), path), total_before,
                     total_after);
      window.ListBox1DeleteAt(i);
      window.ListBox1Refresh();
      const std::int64_t done = count - i;
      window.Gauge1SetProgress(static_cast<int>(done * 100 / count));
    }
  }

  window.SetEdit4Text(SizeText((total_before - total_after) / 1024, u"Kb"));
  window.ShowMessage(kWorkDoneMessage);
}

}  // namespace core
