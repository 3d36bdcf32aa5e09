// The console area of the simulated machine. Narrow text is taken as UTF-8, the code
// page the simulated system uses for it.
#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {

bool Machine::SimConsole::HideWindow() {
  if (!m_.consoleWindow) return false;
  m_.Record({{"event", "consoleHidden"}});
  return true;
}

void Machine::SimConsole::OutputDebugStringA(const std::string& text) {
  m_.Record({{"event", "debugOutput"}, {"text", ToUtf8(FromUtf8(text))}});
}

std::int32_t Machine::SimConsole::MessageBoxA(const std::string& text, const std::string& caption,
                                              std::uint32_t style) {
  return m_.UserInterface().MessageBox(FromUtf8(text), FromUtf8(caption), style);
}

bool Machine::SimConsole::CreateProcessA(const std::string& commandLine, std::uint32_t creationFlags) {
  ProcessStart start;
  start.commandLine = FromUtf8(commandLine);
  start.creationFlags = creationFlags;
  return m_.Processes().Start(start) != nullptr;
}

}  // namespace os::sim
