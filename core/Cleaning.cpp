#include "core/Cleaning.h"

#include <string>

#include "core/FileKind.h"
#include "core/JpegHeader.h"
#include "core/ToolRunner.h"
#include "core/ToolWords.h"
#include "os/folders.h"

namespace core {
namespace {

ReadAt ReadingFrom(os::FileReader& reader) {
  return [&reader](std::uint64_t offset, std::size_t most, std::string& bytes) {
    return reader.ReadAt(offset, most, bytes);
  };
}

}  // namespace

FileOutcome CleanFile(const os::CommandLine& command, const ToolWaits& waits) {
  FileOutcome result;
  const os::FileArgument& file = *command.file;
  FileKind kind = FileKind::other;
  Jfxx jfxx = Jfxx::none;
  {
    os::FileReader reader(file);
    std::string start;
    if (!reader.IsOpen() || !reader.ReadAt(0, kKindBytes, start)) {
      // Said as the tool's start would have said it; nothing else of it is
      // known.
      result.process.gone = reader.gone();
      result.process.not_a_file = reader.not_a_file();
      result.unreadable = !reader.gone() && !reader.not_a_file();
      return result;
    }
    kind = KindOf(start, file.path);
    if (!IsHandedOver(kind)) {
      result.kept_back = kind;
      return result;
    }
    if (kind == FileKind::jpeg) jfxx = FindJfxx(ReadingFrom(reader));
  }
  // A JFXX thumbnail goes only with the JFIF segment it extends, which
  // every other photo keeps byte for byte.
  const os::CommandLine used = jfxx == Jfxx::found ? WithoutJfxx(command) : command;
  result.process = RunAndWait(used, waits.while_running, waits.lock_waits);
  result.said = ReadWhatToolSaid(result.process);
  // A photo cut short in its transfer has no end marker, which the tool
  // checks for its trailer: kept, it cleans the photo all the same. No
  // other refusal is tried again.
  if (RefusedAsCutShort(result.process, result.said) &&
      (!waits.may_start_again || waits.may_start_again())) {
    result.process = RunAndWait(WithTrailerKept(used), waits.while_running, waits.lock_waits);
    result.said = ReadWhatToolSaid(result.process);
  }
  result.cleaned = ToolSaysCleaned(result.process, result.said);
  if (result.cleaned && kind == FileKind::jpeg) {
    // The tool wrote a new file and renamed it over the old: read anew.
    os::FileReader written(file);
    result.not_read_again = !written.IsOpen();
    if (written.IsOpen()) result.left_in_header = LeftInHeader(ReadingFrom(written));
    result.cleaned = written.IsOpen() && result.left_in_header.empty();
  }
  return result;
}

}  // namespace core
