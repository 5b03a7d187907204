// The POSIX backend's folder lock, on flock of a descriptor of the folder.
#include "os/posix/lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <optional>

#include "os/lock_wait.h"
#include "os/posix/folders.h"

namespace os {

FolderLock::FolderLock(int folder, LockWaits& waits)
    : fd_{openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)} {
  const std::optional<FolderIdentity> identity = fd_.fd >= 0 ? IdOf(fd_.fd) : std::nullopt;
  if (!identity) return;
  held_ = WaitForLock(*identity, waits, [this] {
    int result;
    while ((result = flock(fd_.fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return result == 0 || errno != EWOULDBLOCK;  // ours, or no locks here
  });
}

}  // namespace os
