// Stateless registry and file-system helpers shared by the configuration readers and
// the prerequisites. Failures answer false, an empty text or 0.
#pragma once

#include <array>
#include <cstdint>

#include "os/types.h"

os::Text GetSetupDirectory();  // the executable's folder with a trailing backslash
bool FileExists(const os::Text& path);  // a file, not a folder
os::Text GetFileExtension(const os::Text& path);  // ".exe", case kept; empty when none
// The buffer of an ini value, its terminating null included: a value is read up to
// 1023 characters and cut there.
inline constexpr std::uint32_t kIniValueCapacity = 1024;
// The value of `key` in `section` (at most 1023 characters, "" when absent); raises
// CDescriptiveException "File not found <path>" when the file does not exist.
os::Text ReadIniValue(const os::Text& iniFile, const os::Text& section, const os::Text& key);
// Four numbers of the file's version ("%d.%d.%d.%d"); false with zeros when unknown.
bool GetFileVersionNumbers(const os::Text& path, std::array<std::uint32_t, 4>& numbers);
bool LocalMachineKeyExists(const os::Text& subKey);
bool ReadLocalMachineDword(const os::Text& subKey, const os::Text& valueName, std::uint32_t& value);
std::uint32_t GetDriveTypeOfPath(const os::Text& path);
bool IsRunningFromRemoteDrive();
os::Text ReplaceSpacesWithUnderscores(const os::Text& text);
// Deletes every file and sub-folder below `folder`; the folder itself stays. Links
// (junctions, symbolic links) are removed as links and never followed, the folder's
// own place included.
void DeleteFolderTree(const os::Text& folder);
