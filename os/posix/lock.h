// The POSIX backend's lock on a folder, which a program started for a
// file of it holds while it runs. For the POSIX backend only.
#pragma once

#include <unistd.h>

#include "os/lock.h"

namespace os {

// An exclusive lock on a folder for the object's lifetime: two Velmoras (or
// two runs of one) never have the tool rewrite a file of one folder at
// once. The tool writes NAME_exiftool_tmp beside the photo and renames it
// over the photo; two at once write the same temporary file, and when the
// second rename fails the tool's fallback erases the photo. Anyone who may
// read the folder may take its lock, so a lock held elsewhere is waited
// for only as `waits` allows: no file is handed over without it. A folder
// we may not read, or a file system without locks, goes unlocked.
class FolderLock {
 public:
  FolderLock(int folder, LockWaits& waits);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False: another program held it for as long as the run could wait.
  bool held() const { return held_; }

 private:
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) close(fd);  // the lock goes with the descriptor
    }
  } fd_;
  bool held_ = true;
};

}  // namespace os
