// What the tests of the built-in catalogue share: a medium with its ini file on a
// simulated machine, the Windows releases they run on, the way an operation ends, the
// processes it started, and the outcome texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/sim/text.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/registry_values.h"
#include "test_machine.h"

namespace catalogue_test {

using os::Text;

inline const Text kPrerequisites = L"C:\\Media\\prerequisites\\";
inline const Text kCommon = L"C:\\Media\\common\\";
inline const char kIni[] =
    "[Product]\nDisplayName=My Product\nPrerequisiteRelativePath=prerequisites\\\nCommonFolderRelativePath=common\\\n";

// A Windows release on a processor, seen by a 32-bit process unless process64.
struct Os {
  const char* release;
  std::uint16_t architecture;
  bool process64;
};
inline const Os kWin2000{"2000", os::kArchitectureIntel, false};
inline const Os kXp{"xp", os::kArchitectureIntel, false};
inline const Os kXpSp2{"xp-sp2", os::kArchitectureIntel, false};
inline const Os kXpSp3{"xp-sp3", os::kArchitectureIntel, false};
inline const Os kXpX64{"xp-x64", os::kArchitectureAmd64, false};
inline const Os k2003{"2003", os::kArchitectureIntel, false};
inline const Os k2003Sp2{"2003-sp2", os::kArchitectureIntel, false};
inline const Os k2003X64{"2003-sp2", os::kArchitectureAmd64, false};
inline const Os k2003Itanium{"2003-sp2", os::kArchitectureIa64, false};
inline const Os k2003X64Native{"2003-sp2", os::kArchitectureAmd64, true};
inline const Os kVista{"vista", os::kArchitectureIntel, false};
inline const Os kVistaX64{"vista-sp2", os::kArchitectureAmd64, false};
inline const Os k2008{"2008", os::kArchitectureIntel, false};
inline const Os k2008X64{"2008", os::kArchitectureAmd64, false};
inline const Os kWin7{"7", os::kArchitectureIntel, false};
inline const Os kWin7X64{"7-sp1", os::kArchitectureAmd64, false};
inline const Os k2008R2{"2008-r2", os::kArchitectureAmd64, false};

inline std::string Describe(const Os& system) {
  std::string text = system.release;
  if (system.architecture == os::kArchitectureAmd64) text += " x64";
  if (system.architecture == os::kArchitectureIa64) text += " ia64";
  if (system.process64) text += " (64-bit process)";
  return text;
}

// The architecture comes first, so that System32 paths given later land where the
// process sees them.
inline void Prepare(TestMachine& m, const Os& system, const Text& mediaFolder = L"C:\\Media\\") {
  m.WithWindows(system.release).WithArchitecture(system.architecture, system.process64);
  m.WithModulePath(mediaFolder + L"Setup.exe").WithFile(mediaFolder + L"Setup.exe");
  m.WithFile(mediaFolder + L"ruvuvara.ini", kIni);
}

// A medium whose folder names hold a blank, and its prerequisites folder.
const Text kSpacedMedia = L"C:\\My Media\\";
const Text kSpacedPrerequisites = kSpacedMedia + L"prerequisites\\";

enum class Mode { Interactive, Silent };

// "<identifier>" or "<identifier> silently", for failure messages.
inline std::string Name(const Text& identifier, Mode mode) {
  return os::sim::ToUtf8(identifier) + (mode == Mode::Silent ? " silently" : "");
}

// "" when the operation returns, else the text it raises.
inline Text Outcome(const Text& identifier, Mode mode) {
  auto prerequisite = CreatePrerequisite(identifier);
  try {
    if (mode == Mode::Interactive) {
      prerequisite->Install();
    } else {
      prerequisite->InstallSilently();
    }
    return L"";
  } catch (const CDescriptiveException& e) {
    return e.GetMessage();
  }
}

inline bool Installed(const Text& identifier) { return CreatePrerequisite(identifier)->IsInstalled(); }

// The journal entries of one kind.
inline std::vector<nlohmann::json> Entries(const TestMachine& m, const std::string& event) {
  std::vector<nlohmann::json> entries;
  for (const auto& entry : m.Journal()) {
    if (entry.value("event", "") == event) entries.push_back(entry);
  }
  return entries;
}

// Every attempted start, including those that failed.
inline std::vector<Text> Starts(const TestMachine& m) {
  std::vector<Text> lines;
  for (const auto& entry : m.Journal()) {
    if (entry.value("event", "") == "processStart") lines.push_back(os::sim::FromUtf8(entry.value("commandLine", "")));
  }
  return lines;
}

inline Text Unable(const Text& what) { return L"Unable to install " + what + L".\nDo you want to continue?"; }
inline Text Failed(const Text& what, long long code) {
  return L"Unable to install " + what + L". Exit code: " + std::to_wstring(code) + L".\nDo you want to continue?";
}
inline Text Cancelled(const Text& what) {
  return L"By cancelling the installation of " + what +
         L", you have ended the automatic installation of the My Product prerequisite programs. You will not be able "
         L"to install My Product until the prerequisite programs are installed. Do you want to continue with the "
         L"installation?";
}
inline const Text kRestart = L"A restart is required to complete the installation.";
inline const Text kDiskFull =
    L"There is not enough disk space on your drive for the new files to be umcompressed and installed. Free space on "
    L"your hard drive and run the setup again.";

inline os::RegValue Sz(const Text& text) { return TextValue(text); }
inline os::RegValue Dword(std::uint32_t number) { return DwordValue(number); }

}  // namespace catalogue_test
