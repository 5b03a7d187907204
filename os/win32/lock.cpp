// The Win32 backend's folder lock: a named mutex per folder, in a private
// namespace bound to the user (CreateBoundaryDescriptorW,
// AddSIDToBoundaryDescriptor, CreatePrivateNamespaceW) where there are
// such, else in the global one.
#include "os/win32/lock.h"

#include <cwchar>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/lock_wait.h"
#include "os/win32/folders.h"

namespace os {
namespace {

// The user this process runs as, in a buffer of its own: empty on a failure.
std::vector<unsigned char> OwnUser() {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return {};
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
    user.clear();
  }
  return user;
}

// Where the folders' locks are named. Where the system has private
// namespaces, in one of this user's: bound to the user's SID, which only
// a program running as the user has in its token, so no other user's
// program can create it first, or anything in it, and open to the user
// alone, so the user's programs of every logon meet in it. Held open for
// the process's lifetime: a namespace lasts while a handle to it does.
// Where the system has none (Wine has not), in the global namespace, where
// anything another program has put under a lock's name is a lock held
// elsewhere. Empty when this user's namespace cannot be had now.
class LockNamespace {
 public:
  static std::wstring Prefix() {
    static LockNamespace instance;
    const std::lock_guard<std::mutex> guard(instance.mutex_);
    if (instance.prefix_.empty()) instance.prefix_ = instance.Open();
    return instance.prefix_;
  }

 private:
  static constexpr const wchar_t* kName = L"Velmora";

  std::wstring Open() {
    if (boundary_ == nullptr) {
      boundary_ = CreateBoundaryDescriptorW(kName, 0);
      if (boundary_ == nullptr) return L"Global\\";  // no private namespaces here
      user_ = OwnUser();
      if (user_.empty() || !AddSIDToBoundaryDescriptor(
                               &boundary_, reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid)) {
        DeleteBoundaryDescriptor(boundary_);
        boundary_ = nullptr;
        return {};
      }
    }
    // All access for the user alone, and nobody else's rights inherited.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    std::vector<unsigned char> acl_storage(acl_size);
    auto* acl = reinterpret_cast<PACL>(acl_storage.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return {};
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
    namespace_ = CreatePrivateNamespaceW(&attributes, boundary_, kName);
    // One of the user's programs made it first: the same one, bound alike.
    if (namespace_ == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      namespace_ = OpenPrivateNamespaceW(boundary_, kName);
    }
    return namespace_ != nullptr ? std::wstring(kName) + L"\\" : std::wstring();
  }

  std::mutex mutex_;
  std::wstring prefix_;
  HANDLE boundary_ = nullptr;
  std::vector<unsigned char> user_;
  HANDLE namespace_ = nullptr;
};

// The name of the mutex a folder's lock is: the folder's identity in
// hexadecimal, after `prefix`.
std::wstring MutexName(const std::wstring& prefix, const FolderIdentity& folder) {
  wchar_t name[64];
  swprintf(name, 64, L"Velmora-folder-%08llX-%016llX%016llX",
           static_cast<unsigned long long>(folder.volume),
           static_cast<unsigned long long>(folder.high),
           static_cast<unsigned long long>(folder.low));
  return prefix + name;
}

}  // namespace

FolderLock::FolderLock(HANDLE folder, LockWaits& waits) {
  const std::optional<FolderIdentity> identity = IdentityOf(folder);
  if (!identity) return;
  held_ = WaitForLock(*identity, waits, [this, &identity] {
    if (!mutex_.valid()) {
      // It may be had at the next try: the namespace, or the name freed.
      const std::wstring prefix = LockNamespace::Prefix();
      if (prefix.empty()) return false;
      mutex_ = ScopedHandle(CreateMutexW(nullptr, FALSE, MutexName(prefix, *identity).c_str()));
    }
    if (!mutex_.valid()) return false;
    // An owner that ended without letting go leaves it abandoned: ours then.
    const DWORD waited = WaitForSingleObject(mutex_.get(), 0);
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return owned_;
  });
}

FolderLock::~FolderLock() {
  if (owned_) ReleaseMutex(mutex_.get());
}

}  // namespace os
