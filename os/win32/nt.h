// What the Win32 backend uses of the NT native interface that the SDK's
// headers (MinGW-w64's and Microsoft's) leave out: ntdll's directory query,
// the layout of one entry it reports, and the status codes read. Each as
// Microsoft documents it for drivers (wdm.h and ntifs.h: ZwQueryDirectoryFile,
// FILE_ID_FULL_DIR_INFORMATION, the NTSTATUS values in ntstatus.h). For the
// Win32 backend only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <winternl.h>

// ntdll's, which the SDK's headers leave out.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                               PVOID apc_context, PIO_STATUS_BLOCK io, PVOID buffer,
                                               ULONG length,
                                               FILE_INFORMATION_CLASS information_class,
                                               BOOLEAN single_entry, PUNICODE_STRING file_name,
                                               BOOLEAN restart_scan);

namespace os {

// One entry as the system lists it, with the file number: the layout of
// FILE_ID_FULL_DIR_INFORMATION (ntifs.h). For a reparse point, EaSize
// holds its tag (FILE_ATTRIBUTE_REPARSE_POINT's meaning of that field, as
// FindFirstFileW's dwReserved0 has it).
struct ListedEntry {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;
  ULONG EaSize;
  LARGE_INTEGER FileId;
  WCHAR FileName[1];
};

// FileIdFullDirectoryInformation, the class that reports ListedEntry.
constexpr auto kListedEntryClass = static_cast<FILE_INFORMATION_CLASS>(38);

// STATUS_NO_MORE_FILES and STATUS_NO_SUCH_FILE (ntstatus.h).
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);

// Nothing at the name, or on the way to it.
inline bool IsMissing(NTSTATUS status) {
  return status == static_cast<NTSTATUS>(0xC0000034L) ||  // STATUS_OBJECT_NAME_NOT_FOUND
         status == static_cast<NTSTATUS>(0xC000003AL);    // STATUS_OBJECT_PATH_NOT_FOUND
}

// STATUS_FILE_IS_A_DIRECTORY (ntstatus.h): a file was asked for.
constexpr NTSTATUS kFileIsAFolder = static_cast<NTSTATUS>(0xC00000BAL);

}  // namespace os
