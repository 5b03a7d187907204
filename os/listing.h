// The directory search a listing is made of, shaped after FindFirstFileW,
// FindNextFileW and FindClose.
#pragma once

#include <string_view>

#include "os/folders.h"

namespace os {

// "*" and "*.*" match every name, as for FindFirstFileW: a search with
// either reads no name against its mask.
inline bool MatchesEveryName(std::u16string_view mask) { return mask == u"*" || mask == u"*.*"; }

// One directory search over "folder + separator + mask", yielding entries in
// the system's own order, "." and ".." included. Symbolic links are not
// yielded: following them could loop, and the tool would replace a link by a
// stripped copy while the linked photo stayed as it was.
class DirectorySearch {
 public:
  DirectorySearch() = default;
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;
  ~DirectorySearch() { Close(); }

  // Opens the search over the folder `below` the named folder (its names
  // joined by the separator; empty for the named folder itself), reached
  // from it one folder at a time without following a link, however long its
  // path; false when nothing matched or the folder cannot be read. A named
  // folder is read by one search at a time: while another is open on it,
  // false.
  bool First(const NamedFolder& root, std::u16string_view below, std::u16string_view mask,
             FindData& entry);
  // The next matching entry; false at the end or when the search fails.
  bool Next(FindData& entry);
  void Close();

 private:
  void* handle_ = nullptr;  // backend state, opaque here
};

}  // namespace os
