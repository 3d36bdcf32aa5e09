#include <vector>

#include "os/console.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32Console : public IConsole {
 public:
  bool HideWindow() override {
    const HWND window = ::GetConsoleWindow();
    if (window == nullptr) return false;
    ::ShowWindow(window, SW_HIDE);
    return true;
  }

  void OutputDebugStringA(const std::string& text) override { ::OutputDebugStringA(text.c_str()); }

  std::int32_t MessageBoxA(const std::string& text, const std::string& caption, std::uint32_t style) override {
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
  }

  bool CreateProcessA(const std::string& commandLine, std::uint32_t creationFlags) override {
    // CreateProcessA may write into the command line, so it gets a private copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr, &startup,
                          &info)) {
      return false;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    return true;
  }
};

}  // namespace

std::unique_ptr<IConsole> MakeConsole() { return std::make_unique<Win32Console>(); }

}  // namespace os::win32
