#include <algorithm>
#include <utility>

#include "os/files.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32OpenFile : public IOpenFile {
 public:
  explicit Win32OpenFile(UniqueHandle file) : file_(std::move(file)) {}

  std::uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.Get(), &size)) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool Append(const std::vector<std::uint8_t>& bytes) override {
    // Opened with FILE_APPEND_DATA only, so every write lands at the end of the file.
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file_.Get(), next, chunk, &written, nullptr) || written == 0) return false;
      next += written;
      left -= written;
    }
    return true;
  }

 private:
  UniqueHandle file_;
};

// A file open for reading, shared for reading only.
class Win32HeldFile : public IHeldFile {
 public:
  explicit Win32HeldFile(UniqueHandle file) : file_(std::move(file)) {}

  std::optional<std::array<std::uint8_t, 32>> Sha256(const std::function<void()>& betweenBlocks) override {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN)) return std::nullopt;
    // The AES provider is the one of the base providers that knows SHA-256 (from
    // Windows XP SP3 on).
    HCRYPTPROV provider = 0;
    if (!::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return std::nullopt;
    HCRYPTHASH hash = 0;
    std::optional<std::array<std::uint8_t, 32>> digest;
    if (::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
      std::vector<std::uint8_t> block(64 * 1024);
      bool complete = false;
      for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file_.Get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) break;
        if (read == 0) {
          complete = true;
          break;
        }
        if (!::CryptHashData(hash, block.data(), read, 0)) break;
        betweenBlocks();
      }
      std::array<std::uint8_t, 32> value{};
      DWORD size = static_cast<DWORD>(value.size());
      if (complete && ::CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0) && size == value.size()) {
        digest = value;
      }
      ::CryptDestroyHash(hash);
    }
    ::CryptReleaseContext(provider, 0);
    return digest;
  }

 private:
  UniqueHandle file_;
};

class Win32Files : public IFileSystem {
 public:
  FileAttributes GetAttributes(const Text& path) override {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {std::nullopt, ::GetLastError()};
    return {attributes, kErrorSuccess};
  }

  std::vector<FoundFile> Find(const Text& pattern) override {
    std::vector<FoundFile> found;
    WIN32_FIND_DATAW data{};
    const UniqueFind search(::FindFirstFileW(pattern.c_str(), &data));
    if (!search) return found;
    do {
      found.push_back({data.cFileName, data.dwFileAttributes});
    } while (::FindNextFileW(search.Get(), &data));
    return found;
  }

  std::unique_ptr<IOpenFile> OpenForAppend(const Text& path) override {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32OpenFile>(std::move(file));
  }

  std::unique_ptr<IOpenFile> OpenForReading(const Text& path) override {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32OpenFile>(std::move(file));
  }

  std::unique_ptr<IOpenFile> CreateShared(const Text& path) override {
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32OpenFile>(std::move(file));
  }

  std::optional<FileStamp> GetStamp(const Text& path) override {
    const UniqueHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    if (!file || !::GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
    auto wide = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    return FileStamp{info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
                     wide(info.nFileSizeHigh, info.nFileSizeLow),
                     wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
  }

  std::optional<std::vector<std::uint8_t>> ReadAll(const Text& path) override {
    const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> content;
    std::vector<std::uint8_t> block(64 * 1024);
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
        return std::nullopt;
      }
      if (read == 0) return content;
      content.insert(content.end(), block.begin(), block.begin() + read);
    }
  }

  std::optional<std::array<std::uint8_t, 32>> Sha256(const Text& path) override {
    auto held = HoldForReading(path);
    return held ? held->Sha256([] {}) : std::nullopt;
  }

  std::unique_ptr<IHeldFile> HoldForReading(const Text& path) override {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return nullptr;
    return std::make_unique<Win32HeldFile>(std::move(file));
  }

  bool CopyFile(const Text& from, const Text& to, bool failIfExists) override {
    return ::CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
  }

  bool MoveFile(const Text& from, const Text& to, bool replaceExisting) override {
    return ::MoveFileExW(from.c_str(), to.c_str(), replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0) != FALSE;
  }

  bool DeleteFile(const Text& path) override { return ::DeleteFileW(path.c_str()) != FALSE; }

  bool CreateDirectory(const Text& path) override {
    return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  }

  bool RemoveDirectory(const Text& path) override {
    return ::RemoveDirectoryW(path.c_str()) != FALSE;
  }

  std::pair<Text, std::uint32_t> GetTempPath(std::uint32_t capacity) override {
    std::vector<wchar_t> buffer(std::max<std::uint32_t>(capacity, 1));
    const DWORD length = ::GetTempPathW(capacity, buffer.data());
    if (length == 0 || length >= capacity) return {Text(), length};
    return {Text(buffer.data(), length), length};
  }

  Text GetSystemDirectory() override {
    return SystemDirectory();
  }

  Text GetWindowsDirectory() override {
    return GrowingText(
        [](wchar_t* buffer, UINT size) { return ::GetWindowsDirectoryW(buffer, size); });
  }

  Text GetModuleFileName(std::uint32_t capacity) override {
    if (capacity == 0) return Text();
    std::vector<wchar_t> buffer(capacity);
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), capacity);
    // XP leaves a cut-off name without its terminator; later releases cut one earlier.
    return Text(buffer.data(), std::min<DWORD>(length, capacity - 1));
  }

  // An empty root asks for the root of the current folder (a null argument).
  std::uint32_t GetDriveType(const Text& root) override {
    return ::GetDriveTypeW(root.empty() ? nullptr : root.c_str());
  }

  std::optional<bool> DisableRedirection(std::uintptr_t& token) override {
    using DisableFn = BOOL(WINAPI*)(PVOID*);
    const auto disable = GetKernel32Proc<DisableFn>("Wow64DisableWow64FsRedirection");
    if (disable == nullptr) return std::nullopt;
    PVOID oldValue = nullptr;
    const BOOL ok = disable(&oldValue);
    token = reinterpret_cast<std::uintptr_t>(oldValue);
    return ok != FALSE;
  }

  void RevertRedirection(std::uintptr_t token) override {
    using RevertFn = BOOL(WINAPI*)(PVOID);
    if (const auto revert = GetKernel32Proc<RevertFn>("Wow64RevertWow64FsRedirection")) {
      revert(reinterpret_cast<PVOID>(token));
    }
  }
};

}  // namespace

std::unique_ptr<IFileSystem> MakeFileSystem() { return std::make_unique<Win32Files>(); }

}  // namespace os::win32
