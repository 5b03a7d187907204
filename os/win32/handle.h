// A handle that closes itself. For the Win32 backend only.
#pragma once

#include <windows.h>

#include <utility>

namespace os {

// Owns one kernel handle, closed when the owner goes, so that no early
// return leaks it. Null and INVALID_HANDLE_VALUE both own nothing, as the
// calls that make handles say failure with one or the other.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // For a call that hands a new handle back through a pointer.
  HANDLE* Receive() {
    Close();
    return &handle_;
  }
  HANDLE Release() { return std::exchange(handle_, nullptr); }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace os
