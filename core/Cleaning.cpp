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

// What a file's state is by the tool's run alone.
FileState StateAfter(const os::ProcessOutcome& process) {
  switch (process.end) {
    case os::ProcessEnd::gone:
      return FileState::gone;
    case os::ProcessEnd::exited:
    case os::ProcessEnd::killed:
    case os::ProcessEnd::ended_early:  // closed while it ran, or while its lock was waited for
      return FileState::left_by_tool;
    case os::ProcessEnd::not_started:
    case os::ProcessEnd::locked_elsewhere:
    case os::ProcessEnd::not_a_file:
    case os::ProcessEnd::unnameable:
      break;
  }
  return FileState::not_handed_over;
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
      switch (reader.unreached()) {
        case os::Unreached::gone:
          result.state = FileState::gone;
          break;
        case os::Unreached::not_a_file:
          result.process.end = os::ProcessEnd::not_a_file;
          break;
        case os::Unreached::otherwise:
          result.state = FileState::unreadable;
          break;
      }
      return result;
    }
    kind = KindOf(start, file.path);
    result.kind = kind;
    if (!IsHandedOver(kind)) {
      result.state = FileState::kept_back;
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
  result.state = StateAfter(result.process);
  if (!ToolSaysCleaned(result.process, result.said)) return result;
  result.state = FileState::cleaned;
  if (kind == FileKind::jpeg) {
    // The tool wrote a new file and renamed it over the old: read anew.
    os::FileReader written(file);
    if (!written.IsOpen()) {
      result.state = FileState::not_read_again;
    } else {
      result.left_in_header = LeftInHeader(ReadingFrom(written));
      if (!result.left_in_header.empty()) result.state = FileState::left_in_header;
    }
  }
  return result;
}

}  // namespace core
