#include "core/ProcessPath.h"

#include <cstdint>

#include "core/ListFiles.h"
#include "core/SizeText.h"
#include "core/ToolRunner.h"
#include "os/os.h"

namespace core {
namespace {

// Before, tool, after for one file; returns the two sizes through the totals
// and shows them as each becomes known.
void ProcessOneFile(RunWindow& window, const std::u16string& path, std::int64_t& total_before,
                    std::int64_t& total_after) {
  const os::CommandLine command = ToolCommandLine(path);
  total_before += FileSizeOf(path);
  window.SetEdit2Text(SizeText(total_before, u"bytes"));
  RunAndWait(command);
  total_after += FileSizeOf(path);
  window.SetEdit3Text(SizeText(total_after, u"bytes"));
}

}  // namespace

bool IsSingleJpegPath(std::u16string_view path) {
  return path.ends_with(u".jpg") || path.ends_with(u".jpeg");
}

void ProcessPath(RunWindow& window, std::u16string& current_path, StringList& last_listing) {
  window.SetEdit2Text(u"");
  window.SetEdit3Text(u"");
  window.SetEdit4Text(u"");

  current_path = window.Edit1Text();
  if (current_path.empty()) return;
  const std::u16string path = current_path;
  std::int64_t total_before = 0;
  std::int64_t total_after = 0;

  if (!os::IsFile(u"exiftool.exe")) {
    window.ShowMessage(kToolMissingMessage);
  } else if (IsSingleJpegPath(path)) {
    window.ListBox1Add(path);
    ProcessOneFile(window, path, total_before, total_after);
  } else {
    last_listing = ListFiles(path, u"*.*", /*recurse=*/true, /*include_all=*/true);
    window.ListBox1Assign(last_listing);
    const int count = window.ListBox1Count();
    window.Gauge1SetMaxValue(100);
    window.Gauge1SetProgress(0);
    // Last entry first, so each finished file is the list's last entry.
    for (int i = count - 1; i >= 0; --i) {
      ProcessOneFile(window, window.ListBox1Item(i), total_before, total_after);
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
