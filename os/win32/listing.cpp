// The Win32 backend's directory search, on NtQueryDirectoryFile in 64 KiB
// batches through the held folder's handle, at any depth. Like the POSIX
// backend, it does not yield symbolic links and junctions (name-surrogate
// reparse points), so a listing never loops; other reparse points, such as
// cloud placeholders, are ordinary files here. The lookup of a typed path
// is FindFirstFileW's.
#include "os/listing.h"

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "os/win32/folders.h"
#include "os/win32/nt.h"
#include "os/win32/paths.h"

namespace os {
namespace {

// A search reads its folder a large batch of entries at a time, as
// FindFirstFileExW does with FIND_FIRST_EX_LARGE_FETCH.
constexpr ULONG kBatchBytes = 64 * 1024;

struct SearchState {
  HANDLE folder = INVALID_HANDLE_VALUE;  // a named folder's level, lent
  bool* busy = nullptr;                  // the lender's mark, cleared when the search ends
  ListedFolders* folders = nullptr;      // where sub-folders go
  std::wstring mask;                     // empty: every entry
  bool first = true;
  std::vector<unsigned char> batch = std::vector<unsigned char>(kBatchBytes);
  ULONG at = 0;
  bool batch_left = false;

  ~SearchState() {
    if (busy != nullptr) *busy = false;
  }

  // The next entry that is no link; false at the end or on a failure.
  bool Read(FindData& entry) {
    for (;;) {
      if (!batch_left) {
        UNICODE_STRING pattern;
        pattern.Buffer = mask.data();
        pattern.Length = pattern.MaximumLength = static_cast<USHORT>(mask.size() * sizeof(wchar_t));
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            folder, nullptr, nullptr, nullptr, &io, batch.data(), kBatchBytes, kListedEntryClass,
            FALSE, first && !mask.empty() ? &pattern : nullptr, first ? TRUE : FALSE);
        first = false;
        if (status == kNoMoreFiles || !NT_SUCCESS(status) || io.Information == 0) return false;
        at = 0;
        batch_left = true;
      }
      const auto* listed = reinterpret_cast<const ListedEntry*>(batch.data() + at);
      if (listed->NextEntryOffset == 0) {
        batch_left = false;
      } else {
        at += listed->NextEntryOffset;
      }
      if (IsLinkTag(listed->FileAttributes, listed->EaSize)) continue;
      entry.name.assign(listed->FileName,
                        listed->FileName + listed->FileNameLength / sizeof(wchar_t));
      entry.attributes = listed->FileAttributes;
      entry.size_high = static_cast<std::uint32_t>(listed->EndOfFile.QuadPart >> 32);
      entry.size_low = static_cast<std::uint32_t>(listed->EndOfFile.QuadPart & 0xFFFFFFFF);
      if (folders != nullptr && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        (*folders)[std::wstring(entry.name.begin(), entry.name.end())] = listed->FileId.QuadPart;
      }
      return true;
    }
  }
};

void Fill(const WIN32_FIND_DATAW& data, FindData& entry) {
  const wchar_t* name = data.cFileName;
  entry.name.assign(name, name + wcslen(name));
  entry.attributes = data.dwFileAttributes;
  entry.size_high = data.nFileSizeHigh;
  entry.size_low = data.nFileSizeLow;
}

}  // namespace

bool DirectorySearch::First(const NamedFolder& root, std::u16string_view below,
                            std::u16string_view mask, FindData& entry) {
  Close();
  if (mask.empty()) return false;
  auto state = std::make_unique<SearchState>();
  state->folder = LendFolder(root, below, state->busy, state->folders);
  if (state->folder == INVALID_HANDLE_VALUE) return false;
  if (!MatchesEveryName(mask)) state->mask = Wide(mask);
  if (!state->Read(entry)) return false;
  handle_ = state.release();
  return true;
}

bool DirectorySearch::Next(FindData& entry) {
  return handle_ != nullptr && static_cast<SearchState*>(handle_)->Read(entry);
}

void DirectorySearch::Close() {
  delete static_cast<SearchState*>(handle_);
  handle_ = nullptr;
}

bool LookupFirst(std::u16string_view path, FindData& entry) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(SystemPath(path).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  Fill(data, entry);
  FindClose(search);
  return true;
}

}  // namespace os
