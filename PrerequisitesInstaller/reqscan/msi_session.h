// The calls the custom actions make on the installation that called them, over the
// port's installer session: property reads in the two steps Windows Installer expects,
// property writes, the log line and the yes/no question.
#pragma once

#include <optional>

#include "os/installer_session.h"

// Composed log lines hold at most this many characters with the terminator; longer
// messages are cut.
inline constexpr std::size_t kLogLineBuffer = 520;

// The property's value ("" when absent): first asked with a zero-length buffer for its
// length, then read into a buffer of length + 1 characters; nullopt when that second
// call answers anything but success.
std::optional<os::Text> ReadMsiProperty(os::InstallerHandle install, const os::Text& name);
// The installer's user-interface level: the leading decimal number of "UILevel" read
// into a buffer of 20 characters; 0 when it cannot be read or has no number.
int ReadUiLevel(os::InstallerHandle install);
// Sets the property; the installer's answer is not examined.
void SetMsiProperty(os::InstallerHandle install, const os::Text& name, const os::Text& value);

// "-- MSI Prerequisite check Logging --   <message>", cut to the line buffer.
os::Text FormatLogLine(const os::Text& message);
// Sends FormatLogLine(message) as an informational message (a record of 2 fields, the
// text in field 0).
void LogToMsi(const os::Text& message, os::InstallerHandle install);
// Shows `text` as a user message with Yes and No buttons and the question icon; the
// button chosen (6 for Yes; 0 when the installation has no user interface).
std::int32_t AskYesNo(os::InstallerHandle install, const os::Text& text);
