// Files and folders area of the port.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "os/types.h"

namespace os {

struct FileAttributes {
  std::optional<std::uint32_t> attributes;  // nullopt when GetFileAttributesW failed
  std::uint32_t error = kErrorSuccess;     // GetLastError of the failed call
};

struct FoundFile {
  Text name;  // file name only, as FindFirstFileW reports it
  std::uint32_t attributes = 0;
};

// One version of a file as GetFileInformationByHandle describes it: which file it is
// (the volume's serial number and the file's index on that volume), its size and its
// last-write time (100-nanosecond intervals since 1601, UTC). A file changed in place
// gets a new size or write time; a file replaced by another gets a new index.
struct FileStamp {
  std::uint32_t volumeSerial = 0;
  std::uint64_t fileIndex = 0;
  std::uint64_t size = 0;
  std::uint64_t lastWriteTime = 0;

  bool operator==(const FileStamp& other) const {
    return volumeSerial == other.volumeSerial && fileIndex == other.fileIndex && size == other.size &&
           lastWriteTime == other.lastWriteTime;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// An open file (CreateFileW); closed when destroyed.
class IOpenFile {
 public:
  virtual ~IOpenFile() = default;
  virtual std::uint64_t Size() = 0;
  virtual bool Append(const std::vector<std::uint8_t>& bytes) = 0;
};

// A file held open by HoldForReading; released when destroyed.
class IHeldFile {
 public:
  virtual ~IHeldFile() = default;
  // The SHA-256 digest of its whole content, read through the held handle in blocks;
  // `betweenBlocks` runs after each block (the caller's window messages keep flowing).
  // nullopt when it cannot be read or hashed.
  virtual std::optional<std::array<std::uint8_t, 32>> Sha256(const std::function<void()>& betweenBlocks) = 0;
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  virtual FileAttributes GetAttributes(const Text& path) = 0;
  // FindFirstFileW/FindNextFileW over a pattern such as "C:\\dir\\*.*"; empty when none.
  virtual std::vector<FoundFile> Find(const Text& pattern) = 0;
  // Opens for reading and appending, creating when missing, sharing only reading:
  // readers keep working, other writers stay out.
  virtual std::unique_ptr<IOpenFile> OpenForAppend(const Text& path) = 0;
  // Opens an existing file for reading, sharing reading, writing and deletion with
  // others, as a viewer that follows a growing log does; Append fails on it.
  virtual std::unique_ptr<IOpenFile> OpenForReading(const Text& path) = 0;
  // Creates anew for writing (an existing file is emptied), shared for reading and
  // writing with other processes.
  virtual std::unique_ptr<IOpenFile> CreateShared(const Text& path) = 0;
  // The stamp of an existing file, read through a handle opened for its attributes only
  // and shared in every way, so it keeps nobody out; nullopt for a folder or when the
  // file cannot be opened or asked.
  virtual std::optional<FileStamp> GetStamp(const Text& path) = 0;
  // Whole content; nullopt when it cannot be read.
  virtual std::optional<std::vector<std::uint8_t>> ReadAll(const Text& path) = 0;
  // The SHA-256 digest of a file's content, read in blocks, by the system's
  // cryptographic provider; nullopt when the file cannot be read or hashed.
  virtual std::optional<std::array<std::uint8_t, 32>> Sha256(const Text& path) = 0;
  // Opens an existing file for reading and keeps it open, shared for reading only
  // (FILE_SHARE_READ): while it is held nobody can write, rename, replace or delete
  // it, while programs may still be started from it. nullptr when it cannot be opened.
  virtual std::unique_ptr<IHeldFile> HoldForReading(const Text& path) = 0;
  virtual bool CopyFile(const Text& from, const Text& to, bool failIfExists) = 0;
  // MoveFileExW of a file within its volume, with MOVEFILE_REPLACE_EXISTING when
  // `replaceExisting`: the target then holds either its old or the new content, never
  // a part of one. Fails for a missing source, a folder as target, and a source or
  // target that is open.
  virtual bool MoveFile(const Text& from, const Text& to, bool replaceExisting) = 0;
  virtual bool DeleteFile(const Text& path) = 0;
  virtual bool CreateDirectory(const Text& path) = 0;
  virtual bool RemoveDirectory(const Text& path) = 0;

  // GetTempPathW with a buffer of `capacity` characters: the folder with its trailing
  // backslash, and the length the call returned (0 on failure, the needed size when
  // the buffer is too small, in which case the text is empty).
  virtual std::pair<Text, std::uint32_t> GetTempPath(std::uint32_t capacity) = 0;
  virtual Text GetSystemDirectory() = 0;
  virtual Text GetWindowsDirectory() = 0;
  // GetModuleFileNameW of the running executable, cut at `capacity` - 1 characters.
  virtual Text GetModuleFileName(std::uint32_t capacity) = 0;
  // GetDriveTypeW; an empty root means the root of the current folder.
  virtual std::uint32_t GetDriveType(const Text& root) = 0;

  // Wow64DisableWow64FsRedirection looked up at run time: nullopt when the function
  // does not exist; otherwise whether the call succeeded. `token` receives the value to
  // hand back to RevertRedirection.
  virtual std::optional<bool> DisableRedirection(std::uintptr_t& token) = 0;
  // Wow64RevertWow64FsRedirection when it exists.
  virtual void RevertRedirection(std::uintptr_t token) = 0;
};

}  // namespace os
