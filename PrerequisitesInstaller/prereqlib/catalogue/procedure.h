// The procedure the built-in prerequisites share: detection primitives, locating the
// installer under the prerequisites or the common folder, running it, and judging its
// exit code by one of three outcome rules.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "os/types.h"

// --- Detection ---

// What the detection primitives below found since the last clearing (an installed
// product code, a registry value and its text, a file and its version), in order, so
// that the log and the run record can say why a prerequisite counts as present.
void ClearDetectionFindings();
const std::vector<os::Text>& DetectionFindings();

// True when any of the product codes is installed (state 5).
bool AnyProductInstalled(std::initializer_list<const wchar_t*> productCodes);
// Windows folder + "\System32\" + file, and system folder + "\" + file.
os::Text System32Path(const os::Text& file);
os::Text SystemFolderPath(const os::Text& file);
// The file's four version numbers; nullopt when they cannot be read.
std::optional<std::array<std::uint32_t, 4>> FileVersion(const os::Text& path);
// Versions compared field by field, major first, as unsigned numbers.
bool VersionAtLeast(const std::array<std::uint32_t, 4>& version, std::initializer_list<std::uint32_t> minimum);
// The file's version at least `minimum` / above `floor`; false when unreadable.
bool FileVersionAtLeast(const os::Text& path, std::initializer_list<std::uint32_t> minimum);
bool FileVersionAbove(const os::Text& path, std::initializer_list<std::uint32_t> floor);
// A text value of an HKEY_LOCAL_MACHINE key in the process's own view, read into a
// buffer of `bufferBytes` bytes; nullopt when the key or value cannot be read or does
// not fit. The text ends at its first zero or at the end of the data.
std::optional<os::Text> ReadLocalMachineString(const os::Text& subKey, const os::Text& valueName,
                                               std::size_t bufferBytes = 1024);
// Four numbers as "%d,%d,%d,%d" or "%d.%d.%d.%d" read them; missing ones are 0.
std::array<std::int32_t, 4> ReadFourNumbers(const os::Text& text, wchar_t separator);

// --- Installation ---

enum class InstallMode { Interactive, Silent };
enum class OutcomeRule { A, B, C };

// The prerequisites folder and the common folder from the ini file.
os::Text PrerequisitesFolder();
os::Text CommonFolder();
// Prerequisites folder + sub-folder + file when that exists, else the common folder's.
os::Text LocateInstaller(const os::Text& subFolder, const os::Text& file);

// Runs the command line, waits, and gives the exit code.
std::uint32_t RunInstaller(const os::Text& commandLine);
// A double quote, the path, a double quote, then the argument text.
os::Text QuotedCommand(const os::Text& path, const os::Text& arguments);
// The path as it is, then the argument text; a path with blanks is quoted.
os::Text PathCommand(const os::Text& path, const os::Text& arguments = L"");

// The product's display name from the ini file, as the members' messages name it.
os::Text ProductDisplayNameFromIni();

// Installs the package through msiexec without user interface, waits, and judges the
// exit code by the silent column of rule A; messages name the package.
void InstallPackageQuietly(const os::Text& path);

// Runs "path arguments" (the path quoted when it has blanks), waits, and judges the
// exit code by `rule`; messages name the path.
void RunInstallerAndJudge(const os::Text& path, const os::Text& arguments, OutcomeRule rule, InstallMode mode);

// Returns on success; raises the rule's text (named after `what`) otherwise.
void ApplyOutcome(OutcomeRule rule, InstallMode mode, std::uint32_t exitCode, const os::Text& what);

// The texts of the outcome rules.
os::Text InstallFailedWithCodeText(const os::Text& what, std::uint32_t exitCode);  // 3010
os::Text UnableToInstallText(const os::Text& what);                                  // 3003
os::Text RestartRequiredText();                                                      // 3011
