// Shared pieces of the generic prerequisites' unit tests: a simulated setup medium with
// ruvuvara.xml, a record to shape, registry value builders and journal readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/sim/text.h"
#include "prereqlib/config/prerequisite_records.h"
#include "prereqlib/generic/generic_product.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/registry_values.h"
#include "test_machine.h"

namespace generic_test {

using os::Text;

inline const Text kPrerequisites = L"C:\\Media\\prerequisites\\";
inline const Text kCommon = L"C:\\Media\\common\\";
inline const Text kName = L"Sample Runtime";
inline const Text kDisplayName = L"My Product";

// A 32-bit setup on Windows 7 SP1 x86 in C:\Media, whose ruvuvara.xml names the
// prerequisites and common folders and the product's display name.
class MediaMachine : public TestMachine {
 public:
  MediaMachine() {
    WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    WithFile(L"C:\\Media\\ruvuvara.xml",
             "<Prerequisites><Product><DisplayName>My Product</DisplayName>"
             "<PrerequisiteRelativePath>prerequisites\\</PrerequisiteRelativePath>"
             "<CommonFolderRelativePath>common\\</CommonFolderRelativePath></Product></Prerequisites>");
  }
};

inline CXmlPrerequisiteInfo Record(const Text& searchMechanism) {
  CXmlPrerequisiteInfo info;
  info.Name = kName;
  info.SearchMechanism = searchMechanism;
  return info;
}

inline os::RegValue Sz(const Text& text) { return TextValue(text); }

inline os::RegValue Dword(std::uint32_t number) { return DwordValue(number); }

// The journal entries of one kind.
inline std::vector<nlohmann::json> Entries(const os::sim::Machine& m, const std::string& event) {
  std::vector<nlohmann::json> entries;
  for (const auto& entry : m.Journal()) {
    if (entry.value("event", "") == event) entries.push_back(entry);
  }
  return entries;
}

// The command lines of every attempted process start.
inline std::vector<Text> Starts(const os::sim::Machine& m) {
  std::vector<Text> lines;
  for (const auto& entry : Entries(m, "processStart")) lines.push_back(os::sim::FromUtf8(entry.value("commandLine", "")));
  return lines;
}

inline std::vector<Text> DebugTexts(const os::sim::Machine& m) {
  std::vector<Text> texts;
  for (const auto& entry : Entries(m, "debugOutput")) texts.push_back(os::sim::FromUtf8(entry.value("text", "")));
  return texts;
}

enum class Mode { Interactive, Silent };

// How an installation operation ended: "" when it returned, "cancel" for
// CUserException, else the text it raised.
inline Text Outcome(const CXmlPrerequisiteInfo& info, Mode mode) {
  auto prerequisite = CreateXmlPrerequisite(info);
  try {
    if (mode == Mode::Interactive) {
      prerequisite->Install();
    } else {
      prerequisite->InstallSilently();
    }
    return L"";
  } catch (const CDescriptiveException& e) {
    return e.GetMessage();
  } catch (const CUserException&) {
    return L"cancel";
  }
}

// The answer of IsInstalled, or the text it raised.
inline Text Detection(const CXmlPrerequisiteInfo& info) {
  try {
    return CreateXmlPrerequisite(info)->IsInstalled() ? L"present" : L"missing";
  } catch (const CDescriptiveException& e) {
    return e.GetMessage();
  }
}

}  // namespace generic_test
