// The Win32 backend's lock on a folder, which a program started for a file
// of it holds while it runs. For the Win32 backend only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "os/lock.h"
#include "os/win32/handle.h"

namespace os {

// Takes turns with every other program started for a file of the same
// folder, in this process or another, for the object's lifetime: a mutex
// named after the folder's identity (see IdentityOf), which every name of
// the folder shares, in the user's own namespace (see LockNamespace), so
// that the user's runs of two logons take turns too. The tool writes
// NAME_exiftool_tmp beside the photo and renames it over the photo; two at
// once write the same temporary file, and when the second rename fails the
// tool's fallback erases the photo. A lock that cannot be had (the
// namespace not to be had, or, where the global one serves, another
// object under the name) is a lock held elsewhere, waited for only as
// `waits` allows, and no file is handed over without the lock.
class FolderLock {
 public:
  FolderLock(HANDLE folder, LockWaits& waits);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False: another program held it for as long as the run could wait.
  bool held() const { return held_; }

 private:
  ScopedHandle mutex_;
  bool owned_ = false;
  bool held_ = true;
};

}  // namespace os
