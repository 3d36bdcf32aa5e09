#include "prereqlib/platform/path_text.h"

namespace {

bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

SplitPathParts SplitPath(const os::Text& path) {
  SplitPathParts parts;
  os::Text rest = path;
  if (rest.size() >= 2 && rest[1] == L':') {
    parts.drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  std::size_t slash = rest.find_last_of(L"\\/");
  if (slash != os::Text::npos) {
    parts.folder = rest.substr(0, slash + 1);
    rest = rest.substr(slash + 1);
  }
  std::size_t dot = rest.rfind(L'.');
  if (dot != os::Text::npos) {
    parts.extension = rest.substr(dot);
    rest = rest.substr(0, dot);
  }
  parts.name = rest;
  return parts;
}

os::Text RemoveArgs(const os::Text& commandLine) {
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    std::size_t close = commandLine.find(L'"', 1);
    end = close == os::Text::npos ? commandLine.size() : close + 1;
  }
  end = commandLine.find(L' ', end);
  os::Text program = commandLine.substr(0, end);
  while (!program.empty() && program.back() == L' ') program.pop_back();
  return program;
}

os::Text UnquoteSpaces(const os::Text& path) {
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') return path.substr(1, path.size() - 2);
  return path;
}

bool IsRelativePath(const os::Text& path) {
  if (!path.empty() && IsSlash(path[0])) return false;
  return !(path.size() >= 3 && path[1] == L':' && IsSlash(path[2]));
}

os::Text RemoveFileSpec(const os::Text& path) {
  std::size_t slash = path.find_last_of(L'\\');
  if (slash == os::Text::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : os::Text();
  // "C:\\x" keeps "C:\\"; "\\x" keeps "\\"; "\\\\server\\share\\x" keeps the share.
  bool rootSlash = (slash == 2 && path[1] == L':') || slash == 0;
  if (slash == 1 && path[0] == L'\\') return path.substr(0, 2);
  return path.substr(0, rootSlash ? slash + 1 : slash);
}

namespace {

// "C:" of "C:\\Media\\", "\\\\server\\share" of "\\\\server\\share\\Medium\\"; empty when
// the folder has neither.
os::Text RootOf(const os::Text& folder) {
  if (folder.size() >= 2 && folder[1] == L':') return folder.substr(0, 2);
  if (folder.size() < 3 || !IsSlash(folder[0]) || !IsSlash(folder[1])) return {};
  std::size_t server = folder.find_first_of(L"\\/", 2);
  if (server == os::Text::npos) return folder;
  std::size_t share = folder.find_first_of(L"\\/", server + 1);
  return folder.substr(0, share);
}

}  // namespace

os::Text PathOnMedium(const os::Text& path, const os::Text& setupFolder) {
  bool onDrive = path.size() >= 2 && path[1] == L':';
  if (onDrive && !(path.size() >= 3 && IsSlash(path[2]))) {
    // "C:x.exe" names the current folder of drive C, which is the working folder when
    // that lies on C; read it as Windows does for a drive with no current folder: from
    // the drive's root.
    return path.substr(0, 2) + L"\\" + path.substr(2);
  }
  if (IsRelativePath(path)) return setupFolder + path;
  bool fromCurrentRoot = !path.empty() && IsSlash(path[0]) && !(path.size() > 1 && IsSlash(path[1]));
  if (fromCurrentRoot) return RootOf(setupFolder) + path;
  return path;
}
