#include "prereqlib/platform/log.h"

#include "os/platform.h"
#include "prereqlib/platform/text_format.h"

os::Text FormatLogLine(const os::SystemTime& now, const wchar_t* level, const wchar_t* origin,
                       const wchar_t* message) {
  os::Text date = PadNumber(now.month, 2) + L"/" + PadNumber(now.day, 2) + L"/" + PadNumber(now.year % 100, 2);
  os::Text time = PadNumber(now.hour, 2) + L":" + PadNumber(now.minute, 2) + L":" + PadNumber(now.second, 2);
  return L"[" + date + L" " + time + L"] " + (level ? level : L"N/A") + L": (" + (origin ? origin : L"N/A") +
         L") " + message + L"\n";
}

std::vector<std::uint8_t> EncodeTextModeUtf16(const os::Text& text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 2 + 16);
  auto put = [&](std::uint32_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
  };
  for (wchar_t c : text) {
    auto u = static_cast<std::uint32_t>(c);
    if (c == L'\n') put(L'\r');
    if (u >= 0x10000) {  // only where wchar_t holds whole code points
      u -= 0x10000;
      put(0xD800 + (u >> 10));
      put(0xDC00 + (u & 0x3FF));
    } else {
      put(u);
    }
  }
  return bytes;
}

namespace {

// Another writer holds the file only for its own line: a few short tries outlast it.
constexpr int kOpenAttempts = 4;
constexpr std::uint32_t kRetryMilliseconds = 20;

std::unique_ptr<os::IOpenFile> OpenLogFile(const wchar_t* path) {
  for (int attempt = 1;; ++attempt) {
    auto file = os::Files().OpenForAppend(path);
    if (file || attempt == kOpenAttempts) return file;
    os::System().Sleep(kRetryMilliseconds);
  }
}

}  // namespace

void WriteLog(const wchar_t* logFilePath, const wchar_t* level, const wchar_t* origin, const wchar_t* message) {
  if (logFilePath == nullptr || message == nullptr || *logFilePath == L'\0') return;
  os::Text line = FormatLogLine(os::System().GetLocalTime(), level, origin, message);
  auto file = OpenLogFile(logFilePath);
  if (!file) {
    // Not lost silently: a debugger or a trace tool still sees it.
    os::System().OutputDebugString(line);
    return;
  }
  std::vector<std::uint8_t> bytes;
  if (file->Size() == 0) bytes = {0xFF, 0xFE};
  auto encoded = EncodeTextModeUtf16(line);
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  file->Append(bytes);
}
