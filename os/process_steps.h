// The steps of RunAndWaitProcess that do not depend on the system: taking
// the file's folder lock, and calling the caller back while the program
// runs. For the backends only.
#pragma once

#include <exception>
#include <optional>

#include "os/folders.h"
#include "os/lock.h"
#include "os/process.h"

namespace os {

// Why nothing started for a file that was not reached.
inline ProcessEnd NotReached(Unreached why) {
  switch (why) {
    case Unreached::gone:
      return ProcessEnd::gone;
    case Unreached::not_a_file:
      return ProcessEnd::not_a_file;
    case Unreached::otherwise:
      break;
  }
  return ProcessEnd::not_started;
}

// Takes the lock on `folder` into `lock`, waiting as `given` allows (none
// given: half a minute). When it is not had, `outcome` says why and false
// comes back: nothing may start.
template <typename Lock, typename Folder>
bool TakeFolderLock(std::optional<Lock>& lock, const Folder& folder, LockWaits* given,
                    ProcessOutcome& outcome) {
  LockWaits own;
  LockWaits& waits = given != nullptr ? *given : own;
  lock.emplace(folder, waits);
  if (lock->held()) return true;
  outcome.end = waits.given_up ? ProcessEnd::ended_early : ProcessEnd::locked_elsewhere;
  return false;
}

// How a program that was started ended: asked to by the caller, whatever
// status it then had; else of itself with `exit_code`; else, with none,
// ended from outside.
inline void NoteEnd(ProcessOutcome& outcome, bool asked_to_end, std::optional<int> exit_code) {
  if (asked_to_end) {
    outcome.end = ProcessEnd::ended_early;
  } else if (exit_code) {
    outcome.end = ProcessEnd::exited;
    outcome.exit_code = *exit_code;
  } else {
    outcome.end = ProcessEnd::killed;
  }
}

// The caller's callback while a program runs. What it throws is kept until
// the program has been waited for, since a program left running would
// still rewrite the photo; a callback that threw is not called again.
class RunningCallback {
 public:
  explicit RunningCallback(const WhileWaiting& call) : call_(call), calling_(bool(call)) {}

  // Whether there is a callback left to call.
  bool calling() const { return calling_; }

  // Calls it; false when it asks the program to end. One that throws asks
  // nothing: the wait goes on to the program's end, uncalled.
  bool Call() {
    try {
      return call_();
    } catch (...) {
      failure_ = std::current_exception();
      calling_ = false;
      return true;
    }
  }

  // Once the program has ended: throws what the callback threw.
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const WhileWaiting& call_;
  bool calling_;
  std::exception_ptr failure_;
};

}  // namespace os
