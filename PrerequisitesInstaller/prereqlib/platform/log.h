// The setup log: one UTF-16LE line per call, appended to the file and closed again, so
// the log is complete up to its last line whatever happens to the process.
#pragma once

#include "os/types.h"

// Appends "[MM/DD/YY HH:MM:SS] level: (origin) message" and a line break. Absent
// (null) level or origin read "N/A"; an absent path or message writes nothing.
// Readers of the file keep it open undisturbed; while another writer has it, the open
// is tried a few times more, then the line goes to the debugger output instead.
void WriteLog(const wchar_t* logFilePath, const wchar_t* level, const wchar_t* origin, const wchar_t* message);

// The line as WriteLog stores it, before encoding.
os::Text FormatLogLine(const os::SystemTime& now, const wchar_t* level, const wchar_t* origin,
                       const wchar_t* message);

// UTF-16LE bytes of `text` as a text-mode stream writes them: every "\n" becomes CR LF.
std::vector<std::uint8_t> EncodeTextModeUtf16(const os::Text& text);
