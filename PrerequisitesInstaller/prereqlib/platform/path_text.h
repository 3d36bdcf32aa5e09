// Path and command-line texts taken apart the way the Windows path functions do
// (_wsplitpath, PathRemoveArgsW, PathUnquoteSpacesW, PathRemoveFileSpecW), as pure
// text operations.
#pragma once

#include "os/types.h"

struct SplitPathParts {
  os::Text drive, folder, name, extension;
};

// "C:\\dir\\file.ext" -> "C:", "\\dir\\", "file", ".ext".
SplitPathParts SplitPath(const os::Text& path);

// The command line without its arguments: the quoted program with its quotes, or the
// text up to the first blank.
os::Text RemoveArgs(const os::Text& commandLine);
// Surrounding double quotes removed.
os::Text UnquoteSpaces(const os::Text& path);
// The folder part: the file name and the backslash before it removed (a root keeps it).
os::Text RemoveFileSpec(const os::Text& path);
// Whether a path depends on the current folder or drive (PathIsRelativeW, plus "C:x",
// which names the current folder of drive C): true unless it begins with a drive and
// a backslash, or with a backslash (a UNC path or the current drive's root).
bool IsRelativePath(const os::Text& path);

// A path of the installation medium read against setup's folder (`setupFolder`, with
// its trailing backslash), never against the working folder: a relative path is joined
// to the folder, a path from the root ("\\Tools\\x.exe") starts at the root of the
// folder's drive or share, and a path on a drive's current folder ("C:x.exe") at that
// drive's root.
os::Text PathOnMedium(const os::Text& path, const os::Text& setupFolder);
