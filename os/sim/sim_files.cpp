#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include <openssl/evp.h>
#include <sys/stat.h>

#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

namespace fs = std::filesystem;

// Paths open for appending; they share only reading, so other writers stay out.
std::set<fs::path>& OpenPaths() {
  static std::set<fs::path> paths;
  return paths;
}

// Paths open with sharing for reading and writing, once per open file.
std::multiset<fs::path>& SharedPaths() {
  static std::multiset<fs::path> paths;
  return paths;
}

// Paths held open for reading, shared for reading only, once per holder.
std::multiset<fs::path>& HeldPaths() {
  static std::multiset<fs::path> paths;
  return paths;
}

// Whether a file open in any way keeps out one who asks to write, rename or delete it.
bool OpenAtAll(const fs::path& host) {
  return OpenPaths().count(host) != 0 || SharedPaths().count(host) != 0 || HeldPaths().count(host) != 0;
}

// The SHA-256 digest of a host file, read in blocks; nullopt when it cannot be read.
std::optional<std::array<std::uint8_t, 32>> HashFile(const fs::path& host, const std::function<void()>& betweenBlocks) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr)) return std::nullopt;
  std::vector<char> block(64 * 1024);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.bad()) return std::nullopt;
    if (in.gcount() == 0) break;
    if (!EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(in.gcount()))) return std::nullopt;
    betweenBlocks();
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int size = 0;
  if (!EVP_DigestFinal_ex(context.get(), digest.data(), &size) || size != digest.size()) return std::nullopt;
  return digest;
}

class SimHeldFile : public IHeldFile {
 public:
  explicit SimHeldFile(fs::path host) : host_(std::move(host)) { HeldPaths().insert(host_); }
  ~SimHeldFile() override { HeldPaths().erase(HeldPaths().find(host_)); }
  std::optional<std::array<std::uint8_t, 32>> Sha256(const std::function<void()>& betweenBlocks) override {
    return HashFile(host_, betweenBlocks);
  }

 private:
  fs::path host_;
};

// The object's lifetime is the lock: the constructor registers the host path and the destructor
// takes it out again, so a file stays closed to conflicting openers until its owner lets go of the
// pointer.
class SimOpenFile : public IOpenFile {
 public:
  // A shared file keeps out only those who ask for no sharing.
  explicit SimOpenFile(fs::path host, bool shared = false) : host_(std::move(host)), shared_(shared) {
    if (shared_) {
      SharedPaths().insert(host_);
    } else {
      OpenPaths().insert(host_);
    }
  }
  ~SimOpenFile() override {
    if (shared_) {
      // Erasing by iterator removes a single entry; erasing by value would also drop those of
      // other files open on the same path.
      SharedPaths().erase(SharedPaths().find(host_));
    } else {
      OpenPaths().erase(host_);
    }
  }
  std::uint64_t Size() override {
    std::error_code ec;
    auto size = fs::file_size(host_, ec);
    return ec ? 0 : size;
  }
  bool Append(const std::vector<std::uint8_t>& bytes) override {
    // The host file is opened anew for each call in append mode, so the bytes go to its current
    // end.
    std::ofstream out(host_, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }

 private:
  fs::path host_;
  bool shared_;
};

// A file open for reading only, sharing everything.
class SimReadFile : public IOpenFile {
 public:
  explicit SimReadFile(fs::path host) : host_(std::move(host)) {}
  std::uint64_t Size() override {
    std::error_code ec;
    auto size = fs::file_size(host_, ec);
    return ec ? 0 : size;
  }
  bool Append(const std::vector<std::uint8_t>&) override { return false; }

 private:
  fs::path host_;
};

// Windows wildcard match of a file name: '*' any run, '?' one character, no case.
bool MatchesMask(const Text& name, const Text& mask) {
  // "*.*" also has to match names without a dot, which the loop below would refuse.
  if (mask == L"*.*" || mask == L"*") return true;
  Text n = Lower(name), m = Lower(mask);
  // star is the place of the last '*' in the mask, and mark the place in the name where the run it
  // covers ends for now.
  std::size_t ni = 0, mi = 0, star = Text::npos, mark = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == L'?' || m[mi] == n[ni])) {
      ++ni, ++mi;
    } else if (mi < m.size() && m[mi] == L'*') {
      star = mi++, mark = ni;
    } else if (star != Text::npos) {
      // On a mismatch the last '*' takes one more character and matching resumes behind it. For
      // "aab" against "*ab", the second 'a' fails against 'b', so '*' takes the first 'a' and "ab"
      // then matches.
      mi = star + 1, ni = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == L'*') ++mi;
  return mi == m.size();
}

// A host symbolic link stands for a junction or symbolic link: a reparse point.
std::uint32_t AttributesOf(const fs::path& host) {
  std::error_code ec;
  // is_directory follows links, so a link to a folder carries both the directory and the reparse
  // point attribute.
  std::uint32_t attributes = fs::is_directory(host, ec) ? kAttributeDirectory : kAttributeArchive;
  if (fs::is_symlink(host, ec)) attributes |= kAttributeReparsePoint;
  return attributes;
}

}  // namespace

FileAttributes Machine::SimFiles::GetAttributes(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  if (host.empty()) return {std::nullopt, kErrorPathNotFound};
  // Checked before existence, so a denied path reports access denied even when nothing is there.
  if (m_.deniedPaths.count(Lower(path))) return {std::nullopt, kErrorAccessDenied};
  if (!fs::exists(host, ec)) {
    // Tells a missing file in an existing folder from a missing folder.
    return {std::nullopt, fs::is_directory(host.parent_path(), ec) ? kErrorFileNotFound : kErrorPathNotFound};
  }
  return {AttributesOf(host), kErrorSuccess};
}

std::vector<FoundFile> Machine::SimFiles::Find(const Text& pattern) {
  std::size_t slash = pattern.rfind(L'\\');
  if (slash == Text::npos) return {};
  Text folder = pattern.substr(0, slash);
  Text mask = pattern.substr(slash + 1);
  // The folder of "C:\\*" is cut to "C:", so it gets its backslash back to name the root.
  fs::path host = m_.HostPath(folder.size() == 2 ? folder + L"\\" : folder);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(host, ec)) return {};
  std::vector<FoundFile> found;
  // A drive root lists no "." and "..": "C:" counts as a root, while "C:\\Data" holds a backslash
  // and does not.
  bool isRoot = folder.size() <= 2 || std::count(folder.begin(), folder.end(), L'\\') == 0;
  if (!isRoot) {
    for (const wchar_t* dots : {L".", L".."}) {
      if (MatchesMask(dots, mask)) found.push_back({dots, kAttributeDirectory});
    }
  }
  for (const auto& entry : fs::directory_iterator(host, ec)) {
    Text name = FromUtf8(entry.path().filename().string());
    if (MatchesMask(name, mask)) found.push_back({name, AttributesOf(entry.path())});
  }
  return found;
}

std::unique_ptr<IOpenFile> Machine::SimFiles::OpenForAppend(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(host.parent_path(), ec) || fs::is_directory(host, ec)) return nullptr;
  if (OpenAtAll(host)) return nullptr;  // sharing violation
  if (!fs::exists(host, ec) && !std::ofstream(host, std::ios::binary)) return nullptr;
  return std::make_unique<SimOpenFile>(host);
}

std::unique_ptr<IOpenFile> Machine::SimFiles::OpenForReading(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) return nullptr;
  // It shares everything, so it keeps no one out and nothing keeps it out.
  return std::make_unique<SimReadFile>(host);
}

std::unique_ptr<IOpenFile> Machine::SimFiles::CreateShared(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(host.parent_path(), ec) || fs::is_directory(host, ec)) return nullptr;
  // Held without sharing, or held by a reader who lets nobody write.
  if (OpenPaths().count(host) != 0 || HeldPaths().count(host) != 0) return nullptr;
  if (!std::ofstream(host, std::ios::binary | std::ios::trunc)) return nullptr;
  return std::make_unique<SimOpenFile>(host, true);
}

// The host's device and inode stand for the volume serial number and the file index.
std::optional<FileStamp> Machine::SimFiles::GetStamp(const Text& path) {
  fs::path host = m_.HostPath(path);
  struct stat status {};
  if (host.empty() || m_.deniedPaths.count(Lower(path)) || ::stat(host.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
  const std::uint64_t writeTime = kUnixEpochAsFileTime + static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 10000000u +
                                  static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 100u;
  return FileStamp{static_cast<std::uint32_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::uint64_t>(status.st_size), writeTime};
}

std::optional<std::vector<std::uint8_t>> Machine::SimFiles::ReadAll(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  // An empty file gives an empty vector; nullopt means there is no regular file at the path.
  if (host.empty() || !fs::is_regular_file(host, ec)) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::array<std::uint8_t, 32>> Machine::SimFiles::Sha256(const Text& path) {
  auto held = HoldForReading(path);
  return held ? held->Sha256([] {}) : std::nullopt;
}

std::unique_ptr<IHeldFile> Machine::SimFiles::HoldForReading(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) return nullptr;
  // A writer's handle keeps out a reader who shares reading only.
  if (OpenPaths().count(host) != 0 || SharedPaths().count(host) != 0) return nullptr;
  m_.QueueUiEvents(m_.eventsWhileFileHeld, Lower(path));
  return std::make_unique<SimHeldFile>(host);
}

bool Machine::SimFiles::CopyFile(const Text& from, const Text& to, bool failIfExists) {
  fs::path source = m_.HostPath(from), target = m_.HostPath(to);
  std::error_code ec;
  if (source.empty() || target.empty() || !fs::is_regular_file(source, ec)) return false;
  if (failIfExists && fs::exists(target, ec)) return false;
  if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) return false;
  m_.Record({{"event", "fileCopy"}, {"from", ToUtf8(from)}, {"to", ToUtf8(to)}});
  return true;
}

bool Machine::SimFiles::MoveFile(const Text& from, const Text& to, bool replaceExisting) {
  fs::path source = m_.HostPath(from), target = m_.HostPath(to);
  std::error_code ec;
  if (source.empty() || target.empty() || !fs::is_regular_file(source, ec)) return false;
  if (fs::is_directory(target, ec) || (!replaceExisting && fs::exists(target, ec))) return false;
  // An open file, shared or not, is not opened for deletion, so it cannot be renamed
  // or replaced.
  for (const fs::path& path : {source, target}) {
    if (OpenAtAll(path)) return false;
  }
  fs::rename(source, target, ec);
  if (ec) return false;
  m_.Record({{"event", "fileMove"}, {"from", ToUtf8(from)}, {"to", ToUtf8(to)}});
  return true;
}

bool Machine::SimFiles::DeleteFile(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  // An open file is not opened for deletion: none of its handles shares deleting.
  if (host.empty() || !fs::is_regular_file(host, ec) || OpenAtAll(host) || !fs::remove(host, ec)) return false;
  m_.Record({{"event", "fileDelete"}, {"path", ToUtf8(path)}});
  return true;
}

bool Machine::SimFiles::CreateDirectory(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  // Gives false for a folder that already exists, and creates no missing parents.
  if (host.empty() || !fs::create_directory(host, ec)) return false;
  m_.Record({{"event", "folderCreate"}, {"path", ToUtf8(path)}});
  return true;
}

bool Machine::SimFiles::RemoveDirectory(const Text& path) {
  fs::path host = m_.HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(host, ec)) return false;
  // A link to a folder goes as a link, whatever the folder holds.
  if (!fs::is_symlink(host, ec) && !fs::is_empty(host, ec)) return false;
  if (!fs::remove(host, ec)) return false;
  m_.Record({{"event", "folderRemove"}, {"path", ToUtf8(path)}});
  return true;
}

std::pair<Text, std::uint32_t> Machine::SimFiles::GetTempPath(std::uint32_t capacity) {
  auto length = static_cast<std::uint32_t>(m_.tempPath.size());
  // The size asked for includes the terminating null, the length returned on success does not.
  // "C:\\Temp\\" has 8 characters: capacity 8 yields no text and 9, capacity 9 yields the path and
  // 8.
  if (length + 1 > capacity) return {Text(), length + 1};
  return {m_.tempPath, length};
}

Text Machine::SimFiles::GetSystemDirectory() { return m_.SystemFolder(); }

Text Machine::SimFiles::GetWindowsDirectory() { return m_.windowsFolder; }

Text Machine::SimFiles::GetModuleFileName(std::uint32_t capacity) {
  // Without this check capacity - 1 would wrap around and the whole path would be returned.
  // Otherwise a long path is cut, leaving room for the terminating null.
  if (capacity == 0) return {};
  return m_.modulePath.substr(0, capacity - 1);
}

std::uint32_t Machine::SimFiles::GetDriveType(const Text& root) {
  // An empty root is the root of the current folder.
  Text r = root.empty() ? m_.CurrentFolder().substr(0, 3) : root;
  // A drive letter, alone or with a folder of the drive.
  if (r.size() >= 2 && r[1] == L':' && (r.size() == 2 || r[2] == L'\\')) {
    auto drive = m_.drives.find(static_cast<wchar_t>(std::towupper(r[0])));
    return drive == m_.drives.end() ? kDriveNoRootDir : drive->second.type;
  }
  // A share, alone or with a folder of it: "\\\\server\\share\\...\\".
  if (r.rfind(L"\\\\", 0) == 0 && r.back() == L'\\') {
    // In "\\\\server\\share\\" the search finds the backslashes at 8 and 14, and the first 14
    // characters, in lower case, are the key. "\\\\server\\" has no second one and is no root.
    std::size_t server = r.find(L'\\', 2);
    std::size_t share = server == Text::npos ? Text::npos : r.find(L'\\', server + 1);
    if (share == Text::npos) return kDriveNoRootDir;
    auto found = m_.shares.find(Lower(r.substr(0, share)));
    return found == m_.shares.end() ? kDriveNoRootDir : found->second.type;
  }
  return kDriveNoRootDir;
}

std::optional<bool> Machine::SimFiles::DisableRedirection(std::uintptr_t& token) {
  // nullopt says that the system lacks the function, false that the call failed.
  if (!m_.hasWow64FsRedirection) return std::nullopt;
  // Only a WOW64 process has redirection to switch off; elsewhere the call fails.
  if (m_.wow64FsRedirectionFails || !m_.IsWow64()) return false;
  // The token keeps the state before the call, so nested calls can be undone in reverse order: the
  // first gets 0, the second 1, and reverting with 1 leaves redirection off until 0 is handed
  // back.
  token = m_.fsRedirectionDisabled ? 1 : 0;
  m_.fsRedirectionDisabled = true;
  return true;
}

void Machine::SimFiles::RevertRedirection(std::uintptr_t token) {
  if (m_.hasWow64FsRedirection) m_.fsRedirectionDisabled = token != 0;
}

}  // namespace os::sim
