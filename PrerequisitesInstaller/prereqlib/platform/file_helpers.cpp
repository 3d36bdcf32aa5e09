#include "prereqlib/platform/file_helpers.h"

#include <cstdio>

#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/text_format.h"

namespace {

constexpr std::uint32_t kMaxPath = 260;

// The native (64-bit) view under WOW64. When the WOW64 question cannot be answered the
// default view is read: the helpers of this group answer, they never raise.
os::RegView LocalMachineView() {
  try {
    return IsWow64() ? os::RegView::Key64 : os::RegView::Default;
  } catch (const CDescriptiveException&) {
    return os::RegView::Default;
  }
}

// "%d.%d.%d.%d" read as swscanf does: four numbers, each after a dot.
bool ParseFourNumbers(const os::Text& text, std::array<std::uint32_t, 4>& numbers) {
  std::size_t at = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != L'.') return false;
      ++at;
    }
    std::size_t start = at;
    bool negative = at < text.size() && text[at] == L'-';
    if (negative || (at < text.size() && text[at] == L'+')) ++at;
    std::uint32_t value = 0;
    std::size_t digits = at;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) value = value * 10 + (text[at] - L'0');
    if (at == digits) {
      (void)start;
      return false;
    }
    numbers[part] = negative ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)) : value;
  }
  return true;
}

}  // namespace

os::Text GetSetupDirectory() {
  os::Text path = os::Files().GetModuleFileName(kMaxPath);
  std::size_t slash = path.find_last_of(L'\\');
  return slash == os::Text::npos ? os::Text() : path.substr(0, slash + 1);
}

bool FileExists(const os::Text& path) {
  auto attributes = os::Files().GetAttributes(path).attributes;
  return attributes && (*attributes & os::kAttributeDirectory) == 0;
}

os::Text GetFileExtension(const os::Text& path) { return SplitPath(path).extension; }

os::Text ReadIniValue(const os::Text& iniFile, const os::Text& section, const os::Text& key) {
  if (!FileExists(iniFile)) throw CDescriptiveException(L"File not found " + iniFile);
  return os::Ini().GetString(iniFile, section, key, L"", kIniValueCapacity);
}

bool GetFileVersionNumbers(const os::Text& path, std::array<std::uint32_t, 4>& numbers) {
  numbers = {0, 0, 0, 0};
  os::Text version;
  if (os::Installer().GetFileVersion(path, 64, version) != os::kErrorSuccess) return false;
  std::array<std::uint32_t, 4> parsed{};
  if (!ParseFourNumbers(version, parsed)) return false;
  numbers = parsed;
  return true;
}

bool LocalMachineKeyExists(const os::Text& subKey) {
  return os::Registry().KeyExists(os::Hive::LocalMachine, subKey, LocalMachineView());
}

bool ReadLocalMachineDword(const os::Text& subKey, const os::Text& valueName, std::uint32_t& value) {
  if (!LocalMachineKeyExists(subKey)) return false;
  auto data = os::Registry().QueryValue(os::Hive::LocalMachine, subKey, valueName, LocalMachineView());
  if (!data || data->type != os::kRegDword || data->data.size() != 4) return false;
  value = static_cast<std::uint32_t>(data->data[0]) | (static_cast<std::uint32_t>(data->data[1]) << 8) |
          (static_cast<std::uint32_t>(data->data[2]) << 16) | (static_cast<std::uint32_t>(data->data[3]) << 24);
  return true;
}

std::uint32_t GetDriveTypeOfPath(const os::Text& path) {
  SplitPathParts parts = SplitPath(path);
  auto& files = os::Files();
  if (!parts.drive.empty()) return files.GetDriveType(parts.drive + L"\\");
  const os::Text& folder = parts.folder;
  bool doubleBackslash = folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
  if (!doubleBackslash) return files.GetDriveType(os::Text());  // the current drive
  std::uint32_t type = files.GetDriveType(folder);
  const os::Text kDevicePrefix = L"\\\\.\\";
  if (type == os::kDriveNoRootDir && folder.size() > 3 && folder.compare(0, 4, kDevicePrefix) == 0) {
    // "\\\\.\\C:\\dir\\" names drive C: through the device namespace.
    os::Text device = folder.size() == 4 ? parts.name + parts.extension : folder.substr(4);
    std::size_t slash = device.find(L'\\');
    device = slash == os::Text::npos ? device + L":\\" : device.substr(0, slash) + L":\\";
    type = files.GetDriveType(device);
  }
  return type;
}

bool IsRunningFromRemoteDrive() {
  return GetDriveTypeOfPath(os::Files().GetModuleFileName(kMaxPath)) == os::kDriveRemote;
}

os::Text ReplaceSpacesWithUnderscores(const os::Text& text) { return ReplaceAll(text, L" ", L"_"); }

void DeleteFolderTree(const os::Text& folder) {
  os::Text base = folder.empty() || folder.back() != L'\\' ? folder + L"\\" : folder;
  auto& files = os::Files();
  // A link in the folder's place is removed as a link: what it points to is not ours.
  os::Text link = base.substr(0, base.size() - 1);
  auto attributes = files.GetAttributes(link).attributes;
  if (attributes && (*attributes & os::kAttributeReparsePoint) != 0) {
    files.RemoveDirectory(link);
    return;
  }
  for (const auto& entry : files.Find(base + L"*.*")) {
    if (entry.name == L"." || entry.name == L"..") continue;
    os::Text path = base + entry.name;
    if (entry.attributes & os::kAttributeDirectory) {
      // A junction or symbolic link to a folder is removed as a link, never followed.
      if ((entry.attributes & os::kAttributeReparsePoint) == 0) DeleteFolderTree(path);
      files.RemoveDirectory(path);
    } else {
      files.DeleteFile(path);
    }
  }
}
