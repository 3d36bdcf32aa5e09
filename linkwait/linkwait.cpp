#include "linkwait.h"

#include <cstdio>
#include <memory>

#include "os/platform.h"

namespace {

constexpr wchar_t kLogPath[] = L"C:\\LinkwaitError.log";
constexpr char kLogHeader[] = "********************************Linkwait Log*************************\n\n\n";
constexpr char kHiddenLine[] = "INFO : Console Window has been hidden successfully.\n";
constexpr char kTimeOutText[] = "15 min are over.No network available.returning error code 1";
constexpr char kTimeOutLine[] = "Error : 15 min are over.No network available.returning error code 1\n";
constexpr char kConnectedText[] = " local system is connected to network";
constexpr char kConnectedLine[] = "INFO : Local system is connected to network\n";
constexpr char kNoConnection[] = "No Connection\n";
constexpr char kErrorConnection[] = "Error Connection";
constexpr char kCaption[] = "Linkwait";
constexpr char kUsage[] =
    "usage: Linkwait <program> <delay in milliseconds>\n"
    "       Linkwait <program> <argument> <delay in milliseconds>\n";

constexpr std::uint32_t kPollMilliseconds = 100;
constexpr double kLongestWaitMilliseconds = 15 * 60 * 1000;
constexpr std::uint32_t kMaxDelay = 2147483647;

// The single kinds of connection that let the command start.
struct ConnectionKind {
  std::uint32_t flag;
  const char* text;
  const char* line;
};
constexpr ConnectionKind kKinds[] = {
    {os::kNetworkAliveLan, "Computer is connected to LAN", "INFO : Computer is connected to LAN\n"},
    {os::kNetworkAliveWan, "Computer is connected to WAN", "INFO : Computer is connected to WAN\n"},
    {os::kNetworkAliveAol, "Computer is connected to AOL", "INFO : Computer is connected to AOL\n"},
};

// The log, created anew at every start; writes are lost when it could not be created.
class LinkwaitLog {
 public:
  LinkwaitLog() : file_(os::Files().CreateShared(kLogPath)) {}
  void Write(const std::string& text) {
    if (file_) file_->Append(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

 private:
  std::unique_ptr<os::IOpenFile> file_;
};

// Milliseconds since construction, by the performance counter; by the tick count on a
// system without one.
class Stopwatch {
 public:
  Stopwatch()
      : frequency_(os::System().QueryPerformanceFrequency()),
        startCount_(os::System().QueryPerformanceCounter()),
        startTicks_(os::System().GetTickCount()) {}

  double ElapsedMilliseconds() const {
    if (frequency_ <= 0) return static_cast<double>(os::System().GetTickCount() - startTicks_);
    return static_cast<double>(os::System().QueryPerformanceCounter() - startCount_) * 1000.0 /
           static_cast<double>(frequency_);
  }

 private:
  std::int64_t frequency_;
  std::int64_t startCount_;
  std::uint32_t startTicks_;
};

}  // namespace

std::string BuildCommand(const std::string& program, const std::string* argument) {
  bool quote = program.find_first_of(" \t") != std::string::npos && program.front() != '"';
  std::string command = quote ? "\"" + program + "\"" : program;
  if (argument != nullptr) command += " " + *argument;
  return command;
}

std::uint32_t ParseDelay(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t");
  std::uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (value > kMaxDelay) return kMaxDelay;
  }
  return static_cast<std::uint32_t>(value);
}

int RunLinkwait(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2 && arguments.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const bool silent = arguments.size() == 3;
  os::IConsole& console = os::Console();

  LinkwaitLog log;
  log.Write(kLogHeader);
  console.HideWindow();
  log.Write(kHiddenLine);
  for (const std::string& argument : arguments) console.OutputDebugStringA(argument);

  Stopwatch stopwatch;
  os::NetworkAnswer network = os::Network().IsNetworkAlive();
  while (!network.alive) {
    console.OutputDebugStringA(network.lastError != 0 ? kErrorConnection : kNoConnection);
    os::System().Sleep(kPollMilliseconds);
    if (stopwatch.ElapsedMilliseconds() > kLongestWaitMilliseconds) {
      console.OutputDebugStringA(kTimeOutText);
      if (silent) {
        log.Write(kTimeOutLine);
      } else {
        console.MessageBoxA(kTimeOutText, kCaption, os::kMbOk);
      }
      return 1;
    }
    network = os::Network().IsNetworkAlive();
  }
  console.OutputDebugStringA(kConnectedText);
  log.Write(kConnectedLine);

  const std::string command = BuildCommand(arguments[0], silent ? &arguments[1] : nullptr);
  os::System().Sleep(ParseDelay(arguments.back()));
  for (const ConnectionKind& kind : kKinds) {
    if (network.flags != kind.flag) continue;
    console.OutputDebugStringA(kind.text);
    log.Write(kind.line);
    // A command that cannot be started changes nothing: the network is there.
    console.CreateProcessA(command, os::kNormalPriorityClass);
  }
  return 0;
}
