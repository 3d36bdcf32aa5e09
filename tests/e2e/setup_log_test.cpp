// The shipped program started as a user would: a copy named "My Setup.exe" with /s
// names its log after itself and the start time, writes the first line and, with no
// configuration file beside it, the reason why it ends, without a box. On Linux
// the program runs on a simulated machine loaded from a profile; on Windows (Wine) it
// runs for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "os/types.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/text_format.h"

#ifdef _WIN32
#include "os/platform.h"
#include "os/win32/win32_platform.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#else
#include <filesystem>
#endif

namespace {

using os::Text;

// The log of `runs` runs that each found no configuration file, and so ended with 1619.
std::vector<std::uint8_t> ExpectedLog(const Text& logPath, const os::SystemTime& start, int runs) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
  Text message = L"Initializing My Setup application log, and the tempPath=" + logPath;
  const Text kNoConfiguration =
      L"Configuration file (e.g ruvuvara.ini or ruvuvara.xml) is not present in the same directory as the Setup.exe";
  for (int i = 0; i < runs; ++i) {
    auto line = EncodeTextModeUtf16(
        FormatLogLine(start, L"INFO", L"InitInstance", message.c_str()) +
        FormatLogLine(start, L"ERROR", L"InitInstance", kNoConfiguration.c_str()) +
        FormatLogLine(start, L"INFO", L"ExitInstance",
                      L"Setup is ending with exit code 1619 (the configuration could not be used)."));
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  return bytes;
}

#ifndef _WIN32

std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SetupStart, NamesItsLogAfterItselfAndTheStartTimeAndAppendsWithinTheSameSecond) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("setup-e2e-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "C" / "Temp");
  std::filesystem::create_directories(dir / "C" / "Media");
  std::ofstream(dir / "C" / "Media" / "My Setup.exe") << "program";
  std::ofstream(dir / "machine.json") << R"({
    "windows": "7-sp1",
    "localTime": "2011-07-14T09:03:27",
    "drives": { "C": "C" },
    "tempPath": "C:\\Temp\\",
    "modulePath": "C:\\Media\\My Setup.exe",
    "files": { "C:\\Windows\\system32\\msxml6.dll": { "version": "6.20.1099.0" } }
  })";
  std::string run = "RUVUVARA_MACHINE='" + (dir / "machine.json").string() + "' RUVUVARA_JOURNAL='" +
                    (dir / "journal.jsonl").string() + "' '" RUVUVARA_SETUP_PROGRAM "' /s";
  // A Linux process keeps 8 bits of its code; the journal has all of it.
  ASSERT_EQ(WEXITSTATUS(std::system(run.c_str())), 1619 & 0xFF);
  ASSERT_EQ(WEXITSTATUS(std::system(run.c_str())), 1619 & 0xFF);

  os::SystemTime start{2011, 7, 4, 14, 9, 3, 27, 0};
  EXPECT_EQ(ReadHostFile(dir / "C" / "Temp" / "My_Setup_20110714_090327.log"),
            ExpectedLog(L"C:\\Temp\\My_Setup_20110714_090327.log", start, 2));
  // Both runs appended their effects to the journal, one JSON object a line: each
  // wrote its run record beside the log when it began and when it ended (the second
  // run's record replaces the first one's).
  std::ifstream journal(dir / "journal.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(journal, line);) lines.push_back(line);
  const std::string recordWritten =
      R"({"event":"fileMove","from":"C:\\Temp\\My_Setup_20110714_090327.json.tmp",)"
      R"("to":"C:\\Temp\\My_Setup_20110714_090327.json"})";
  const std::vector<std::string> oneRun = {R"({"classes":255,"event":"initCommonControls"})", recordWritten,
                                           recordWritten, R"({"event":"programEnd","exitCode":1619})"};
  std::vector<std::string> twoRuns = oneRun;
  twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
  EXPECT_EQ(lines, twoRuns);
  std::filesystem::remove_all(dir);
}

TEST(SetupStart, MissingMsxml6IsInstalledSilentlyBeforeAnythingElse) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("setup-e2e-msxml-" + std::to_string(::getpid()));
  // A temporary folder, so that the log lines land in the log rather than in the
  // debugger output of the journal.
  std::filesystem::create_directories(dir / "C" / "Temp");
  std::ofstream(dir / "machine.json") << R"({
    "windows": "7",
    "drives": { "C": "C" },
    "modulePath": "C:\\Media\\Setup.exe",
    "files": {
      "C:\\Media\\Setup.exe": {},
      "C:\\Media\\ruvuvara.ini": { "content": "[Product]\nDisplayName=P\nPrerequisiteRelativePath=prereq\\\n" },
      "C:\\Media\\prereq\\msxml6\\msxml6.msi": {}
    },
    "programs": { "msiexec.exe": { "exitCode": 0 } }
  })";
  std::string run = "RUVUVARA_MACHINE='" + (dir / "machine.json").string() + "' RUVUVARA_JOURNAL='" +
                    (dir / "journal.jsonl").string() + "' '" RUVUVARA_SETUP_PROGRAM "'";
  ASSERT_EQ(std::system(run.c_str()), 0);
  std::ifstream journal(dir / "journal.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(journal, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"classes":255,"event":"initCommonControls"})");
  // The first program started; before it, only the run record is written.
  auto firstStart = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(R"("event":"processStart")") != std::string::npos;
  });
  ASSERT_NE(firstStart, lines.end());
  EXPECT_NE(firstStart->find(R"("commandLine":"msiexec.exe /i \"C:\\Media\\prereq\\msxml6\\msxml6.msi\" /quiet /norestart")"),
            std::string::npos)
      << *firstStart;
  for (auto line = lines.begin() + 1; line != firstStart; ++line) {
    EXPECT_NE(line->find(R"("event":"fileMove")"), std::string::npos) << *line;
  }
  std::filesystem::remove_all(dir);
}

TEST(SetupStart, ABrokenMachineProfileIsReportedAndNothingRuns) {
  std::filesystem::path profile = std::filesystem::temp_directory_path() / "setup-e2e-broken.json";
  std::ofstream(profile) << R"({ "windows": "windows 95" })";
  std::string run = "RUVUVARA_MACHINE='" + profile.string() + "' '" RUVUVARA_SETUP_PROGRAM "' 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 2);
  std::filesystem::remove(profile);
}

#else

// A UTF-16LE log's text with every "[MM/DD/YY HH:MM:SS]" stamp blanked.
std::wstring WithoutStamps(const std::vector<std::uint8_t>& bytes) {
  std::wstring text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
  static const std::wregex stamp(L"\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\]");
  return std::regex_replace(text, stamp, L"[stamp]");
}

// A time as "YYMMDDHHMMSS", which orders as the time does within one century.
std::wstring StampOrdered(const os::SystemTime& t) {
  return PadNumber(t.year % 100, 2) + PadNumber(t.month, 2) + PadNumber(t.day, 2) + PadNumber(t.hour, 2) +
         PadNumber(t.minute, 2) + PadNumber(t.second, 2);
}

// The log's first "[MM/DD/YY HH:MM:SS]" stamp, reordered as StampOrdered writes a time.
std::wstring FirstStampOrdered(const std::vector<std::uint8_t>& bytes) {
  std::wstring s;
  for (std::size_t i = 2; i + 1 < bytes.size() && s.size() < 19; i += 2)
    s += static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
  if (s.size() < 19) return {};
  return s.substr(7, 2) + s.substr(1, 2) + s.substr(4, 2) + s.substr(10, 2) + s.substr(13, 2) + s.substr(16, 2);
}

Text LogName(const os::SystemTime& t) {
  return L"My_Setup_" + PadNumber(t.year, 4) + PadNumber(t.month, 2) + PadNumber(t.day, 2) + L"_" +
         PadNumber(t.hour, 2) + PadNumber(t.minute, 2) + PadNumber(t.second, 2) + L".log";
}

TEST(SetupStart, NamesItsLogAfterItselfAndTheStartTime) {
  os::win32::Win32Platform platform;
  os::ScopedPlatform use(platform);
  auto& files = os::Files();
  auto [temp, length] = files.GetTempPath(2048);
  Text dir = temp + L"ruvuvara-e2e-" + std::to_wstring(os::System().GetTickCount());
  ASSERT_TRUE(files.CreateDirectory(dir));
  Text program = dir + L"\\My Setup.exe";
  ASSERT_TRUE(files.CopyFile(RUVUVARA_SETUP_PROGRAM, program, true));

  os::SystemTime before = os::System().GetLocalTime();
  std::uint32_t exitCode = 1;
  RunProcess(L"\"" + program + L"\" /s", true, exitCode, true);
  EXPECT_EQ(exitCode, 1619u) << "no configuration";
  os::SystemTime after = os::System().GetLocalTime();

  // The log carries the start time; look for it between the two readings.
  std::vector<Text> logs;
  for (const auto& found : files.Find(temp + L"My_Setup_*.log")) {
    if (found.name >= LogName(before) && found.name <= LogName(after)) logs.push_back(found.name);
  }
  ASSERT_EQ(logs.size(), 1u);
  Text path = temp + logs.front();
  auto bytes = files.ReadAll(path);
  ASSERT_TRUE(bytes);
  os::SystemTime start = before;
  Text stamp = logs.front().substr(9);  // YYYYMMDD_HHMMSS.log
  start.year = static_cast<std::uint16_t>(std::stoi(stamp.substr(0, 4)));
  start.month = static_cast<std::uint16_t>(std::stoi(stamp.substr(4, 2)));
  start.day = static_cast<std::uint16_t>(std::stoi(stamp.substr(6, 2)));
  start.hour = static_cast<std::uint16_t>(std::stoi(stamp.substr(9, 2)));
  start.minute = static_cast<std::uint16_t>(std::stoi(stamp.substr(11, 2)));
  start.second = static_cast<std::uint16_t>(std::stoi(stamp.substr(13, 2)));
  // The name is taken just before the first line is written, so the first stamp is the
  // name's second or, when the run crosses a second boundary there, a later one that is
  // still within the run; the remaining text is compared with every stamp blanked.
  const std::vector<std::uint8_t> expected = ExpectedLog(path, start, 1);
  const std::size_t firstStamp = 2 + 2 * 19;  // the byte-order mark and "[MM/DD/YY HH:MM:SS]"
  ASSERT_GE(bytes->size(), firstStamp);
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 2, bytes->begin())) << "byte-order mark";
  const std::wstring written = FirstStampOrdered(*bytes);
  EXPECT_LE(StampOrdered(start), written);
  EXPECT_LE(written, StampOrdered(after));
  EXPECT_EQ(WithoutStamps(*bytes), WithoutStamps(expected));

  files.DeleteFile(path);
  DeleteFolderTree(dir);
  files.RemoveDirectory(dir);
}

#endif

}  // namespace
