/*
 * Carries out the custom actions' requests through the port's installer session. Property reads go
 * straight to the session, while log lines and questions share one path: the text is put into a
 * temporary record, the record is sent with a message kind, and its handle is closed on leaving
 * the scope. Nothing is kept between calls; the caller passes the installation handle each time.
 */
#include "msi_session.h"

#include <climits>

#include "os/platform.h"
#include "os/user_interface.h"

namespace {

constexpr std::uint32_t kUiLevelBuffer = 20;

// A record of the installer, closed when the scope ends.
class MsiRecord {
 public:
  explicit MsiRecord(std::uint32_t fields) : handle_(os::InstallerSession().CreateRecord(fields)) {}
  ~MsiRecord() {
    // A handle of 0 means that creation failed, so there is nothing to close.
    if (handle_ != 0) os::InstallerSession().CloseHandle(handle_);
  }
  // Copying is ruled out because two owners would close the same handle twice.
  MsiRecord(const MsiRecord&) = delete;
  MsiRecord& operator=(const MsiRecord&) = delete;
  os::InstallerHandle Get() const { return handle_; }

 private:
  os::InstallerHandle handle_;
};

std::int32_t SendRecord(os::InstallerHandle install, std::uint32_t kind, const os::Text& text) {
  MsiRecord record(2);
  // Without a record no message is sent, and the caller sees -1, which differs from every button
  // number.
  if (record.Get() == 0) return -1;
  os::InstallerSession().RecordSetString(record.Get(), 0, text);
  return os::InstallerSession().ProcessMessage(install, kind, record.Get());
}

// The leading decimal number of `text` as the C run-time reads it (blanks, a sign,
// digits), held within the range of int.
int LeadingNumber(const os::Text& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Clamping after each digit keeps the next multiplication well inside long long, however many
    // digits follow. For 99999999999 the tenth digit brings the value to INT_MAX and the eleventh
    // leaves it there.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::optional<os::Text> ReadMsiProperty(os::InstallerHandle install, const os::Text& name) {
  os::Text value;
  std::uint32_t length = 0;
  os::InstallerSession().GetProperty(install, name, 0, value, length);
  // Adding 1 for the terminator would wrap this length round to a buffer size of 0.
  if (length == UINT32_MAX) return std::nullopt;
  if (os::InstallerSession().GetProperty(install, name, length + 1, value, length) != os::kErrorSuccess) {
    return std::nullopt;
  }
  return value;
}

int ReadUiLevel(os::InstallerHandle install) {
  os::Text value;
  std::uint32_t length = 0;
  if (os::InstallerSession().GetProperty(install, L"UILevel", kUiLevelBuffer, value, length) != os::kErrorSuccess) {
    return 0;
  }
  return LeadingNumber(value);
}

void SetMsiProperty(os::InstallerHandle install, const os::Text& name, const os::Text& value) {
  os::InstallerSession().SetProperty(install, name, value);
}

os::Text FormatLogLine(const os::Text& message) {
  os::Text line = L"-- MSI Prerequisite check Logging --   " + message;
  if (line.size() >= kLogLineBuffer) {
    // One place is left for the terminator, so 519 characters stay, or 518 when the last of them
    // is the first half of a pair.
    std::size_t keep = kLogLineBuffer - 1;
    // Never keep half of a surrogate pair.
    if (line[keep - 1] >= 0xD800 && line[keep - 1] <= 0xDBFF) --keep;
    line.resize(keep);
  }
  return line;
}

void LogToMsi(const os::Text& message, os::InstallerHandle install) {
  SendRecord(install, os::kInstallMessageInfo, FormatLogLine(message));
}

std::int32_t AskYesNo(os::InstallerHandle install, const os::Text& text) {
  return SendRecord(install, os::kInstallMessageUser | os::kMbIconQuestion | os::kMbYesNo, text);
}
