#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/sim/text.h"
#include "prereqlib/catalogue/catalogue_test_support.h"
#include "test_machine.h"

namespace {

using namespace catalogue_test;

const Text kJavaKey = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";
const Text kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const Text kInstaller = kPrerequisites + L"JRE1.6\\jre-6u20-windows-i586.exe";
const Text kJavaHome = L"C:\\Program Files\\Java\\jre6";

// A machine with the Windows environment key, as every Windows has it.
void PrepareJava(TestMachine& m) {
  Prepare(m, kWin7);
  m.WithKey(os::Hive::LocalMachine, kEnvironmentKey);
}

// What a Java installer leaves in the registry: CurrentVersion and the version's home.
os::sim::Effect RegistersJava(const Text& version, const Text& home) {
  return [version, home](os::sim::Machine& machine) {
    machine.WithValue(os::Hive::LocalMachine, kJavaKey, L"CurrentVersion", Sz(version));
    machine.WithValue(os::Hive::LocalMachine, kJavaKey + L"\\" + version, L"JavaHome", Sz(home));
  };
}

os::sim::Program JavaInstaller(std::uint32_t exitCode) {
  os::sim::Program program = Exiting(exitCode);
  program.effects.push_back(RegistersJava(L"1.6", kJavaHome));
  return program;
}

std::optional<os::RegValue> Jrepath(TestMachine& m) {
  return m.Registry().QueryValue(os::Hive::LocalMachine, kEnvironmentKey, L"JREPATH", os::RegView::Default);
}

std::vector<std::string> DebugOutput(const TestMachine& m) {
  std::vector<std::string> lines;
  for (const auto& entry : Entries(m, "debugOutput")) lines.push_back(entry.value("text", ""));
  return lines;
}

// --- Detection ---

TEST(JavaRuntimeDetection, TheInstalledVersionIsComparedAsANumberWithTheRequiredOne) {
  struct Case {
    const wchar_t* identifier;
    bool keyExists;
    std::optional<Text> currentVersion;
    bool installed;
  } cases[] = {
      {L"jre1.6", true, Text(L"1.6"), true},
      {L"jre1.6", true, Text(L"1.5"), false},
      {L"jre1.6", true, Text(L"1.7"), true},
      {L"jre1.6", true, Text(L"1.6.0_20"), true},
      {L"jre1.6", true, Text(L"1.60"), true},
      {L"jre1.6", true, Text(L"1.59"), false},
      {L"jre1.6", true, Text(L"11"), true},
      {L"jre1.6", true, Text(L" 1.6"), true},
      {L"jre1.6", true, Text(L"v1.6"), false},
      // The C library's conversion: exponents, hexadecimal, infinity and not-a-number.
      {L"jre1.6", true, Text(L"1e1"), true},
      {L"jre1.6", true, Text(L"16e-1"), true},
      {L"jre1.6", true, Text(L"159e-2"), false},
      {L"jre1.6", true, Text(L"0x2"), true},
      {L"jre1.6", true, Text(L"0x1.8"), false},
      {L"jre1.6", true, Text(L"INF"), true},
      {L"jre1.6", true, Text(L"-infinity"), false},
      {L"jre1.6", true, Text(L"nan"), false},
      {L"jre1.6", true, Text(L"1.6e"), true},
      {L"jre1.6", true, Text(L""), false},
      {L"jre1.6", true, std::nullopt, false},
      {L"jre1.6", false, std::nullopt, false},
      {L"JRE1.6.0_20", true, Text(L"1.6"), true},
      {L"jre7", true, Text(L"1.8"), false},
      {L"jre7", true, Text(L"7"), true},
      // Without a version any readable CurrentVersion will do.
      {L"jre", true, Text(L"1.4"), true},
      {L"jre", true, Text(L""), true},
      {L"jre", true, Text(L"-1"), false},
      {L"jre", true, std::nullopt, false},
      {L"jre", false, std::nullopt, false},
      // 15 characters and the terminator fill the read buffer; one more cannot be read.
      {L"jre1.6", true, Text(L"1.6.0_20-b02-xy"), true},
      {L"jre1.6", true, Text(L"1.6.0_20-b02-xyz"), false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    if (c.keyExists) m.WithKey(os::Hive::LocalMachine, kJavaKey);
    if (c.currentVersion) m.WithValue(os::Hive::LocalMachine, kJavaKey, L"CurrentVersion", Sz(*c.currentVersion));
    EXPECT_EQ(Installed(c.identifier), c.installed)
        << os::sim::ToUtf8(c.identifier) << " with " << (c.currentVersion ? os::sim::ToUtf8(*c.currentVersion) : "none");
  }
}

TEST(JavaRuntimeDetection, TheVersionIsReadInTheProcesssOwnRegistryView) {
  for (os::RegView view : {os::RegView::Default, os::RegView::Key64}) {
    TestMachine m;
    Prepare(m, kWin7X64);
    m.WithValue(os::Hive::LocalMachine, kJavaKey, L"CurrentVersion", Sz(L"1.6"), view);
    EXPECT_EQ(Installed(L"jre1.6"), view == os::RegView::Default);
  }
}

// --- The installer ---

TEST(JavaRuntimeInstaller, TheFirstProgramTheFolderSearchReturnsIsRunAndNamedToTheDebugger) {
  TestMachine m;
  PrepareJava(m);
  const Text folder = kPrerequisites + L"JRE1.6\\";
  m.WithInstaller(folder + L"jre-6u20-windows-i586.exe").WithInstaller(folder + L"jre-6u21-windows-i586.exe");
  m.WithInstaller(folder + L"readme.txt");
  auto found = m.Files().Find(folder + L"*.exe");
  ASSERT_EQ(found.size(), 2u);

  EXPECT_EQ(Outcome(L"jre1.6", Mode::Silent), L"");

  EXPECT_EQ(Starts(m), std::vector<Text>{L"\"" + folder + found[0].name + L"\" /s /v"});
  ASSERT_FALSE(DebugOutput(m).empty());
  EXPECT_EQ(DebugOutput(m)[0], os::sim::ToUtf8(found[0].name));
}

// A folder whose name ends in ".exe" is no installer.
TEST(JavaRuntimeInstaller, AFolderNamedLikeAProgramIsPassedOver) {
  TestMachine m;
  PrepareJava(m);
  const Text folder = kPrerequisites + L"JRE1.6\\";
  m.WithInstaller(folder + L"unpacked.exe\\data.cab").WithInstaller(kInstaller);
  EXPECT_EQ(Outcome(L"jre1.6", Mode::Interactive), L"");
  EXPECT_EQ(Starts(m), std::vector<Text>{kInstaller});
}

// The folder is searched on the prerequisites side only; the common folder is taken
// with the name found there, or with no name at all.
TEST(JavaRuntimeInstaller, WithoutAProgramInItsFolderTheCommonFolderItselfIsRunAndFails) {
  TestMachine m;
  PrepareJava(m);
  m.WithInstaller(kCommon + L"JRE1.6\\jre-6u20-windows-i586.exe");
  EXPECT_EQ(Outcome(L"jre1.6", Mode::Interactive), Unable(kCommon + L"JRE1.6\\"));
  EXPECT_EQ(Starts(m), std::vector<Text>{kCommon + L"JRE1.6\\"});
  EXPECT_TRUE(DebugOutput(m).empty());
}

TEST(JavaRuntimeInstaller, TheVersionOfTheLastJavaIdentifierPicksTheFolder) {
  TestMachine m;
  PrepareJava(m);
  m.WithInstaller(kPrerequisites + L"JRE1.5\\jre-1_5_0-windows-i586.exe").WithInstaller(kInstaller);
  auto first = CreatePrerequisite(L"jre1.5");
  CreatePrerequisite(L"jre1.6");
  EXPECT_NO_THROW(first->InstallSilently());
  EXPECT_EQ(Starts(m), std::vector<Text>{L"\"" + kInstaller + L"\" /s /v"});
}

// --- Outcomes and JREPATH ---

TEST(JavaRuntimeOutcomes, JrepathIsPublishedAfterTheRunsThatInstalledTheRuntime) {
  struct Case {
    Mode mode;
    std::uint32_t exitCode;
    Text outcome;
    bool published;
  } cases[] = {
      {Mode::Interactive, 0, L"", true},
      {Mode::Silent, 0, L"", true},
      {Mode::Interactive, 3010, kRestart, true},
      {Mode::Silent, 3010, kRestart, true},
      {Mode::Interactive, 1603, Unable(kInstaller), true},
      {Mode::Silent, 1603, Unable(kInstaller), false},
      {Mode::Interactive, 112, Failed(kInstaller, 112), false},
      {Mode::Silent, 112, kDiskFull, false},
      {Mode::Interactive, 1641, Failed(kInstaller, 1641), false},
      {Mode::Silent, 1602, Failed(kInstaller, 1602), false},
      {Mode::Silent, 0xC0000005, Failed(kInstaller, -1073741819), false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    PrepareJava(m);
    m.WithInstaller(kInstaller).WithProgram(kInstaller, JavaInstaller(c.exitCode));
    std::string what = std::string(c.mode == Mode::Silent ? "silently" : "interactively") + " exit " +
                       std::to_string(c.exitCode);
    EXPECT_EQ(Outcome(L"jre1.6", c.mode), c.outcome) << what;
    auto jrepath = Jrepath(m);
    EXPECT_EQ(jrepath.has_value(), c.published) << what;
    if (jrepath) {
      EXPECT_EQ(jrepath->data, Sz(kJavaHome).data) << what;
    }
  }
}

TEST(JavaRuntimeOutcomes, JrepathIsTheHomeOfTheVersionCurrentVersionNames) {
  TestMachine m;
  PrepareJava(m);
  m.WithValue(os::Hive::LocalMachine, kJavaKey + L"\\1.5", L"JavaHome", Sz(L"C:\\Program Files\\Java\\jre1.5.0"));
  m.WithInstaller(kInstaller).WithProgram(kInstaller, JavaInstaller(0));

  EXPECT_EQ(Outcome(L"jre1.6", Mode::Silent), L"");

  auto jrepath = Jrepath(m);
  ASSERT_TRUE(jrepath.has_value());
  EXPECT_EQ(jrepath->type, os::kRegSz);
  EXPECT_EQ(jrepath->data, Sz(kJavaHome).data) << "the text with its terminating zero";
  EXPECT_EQ(DebugOutput(m), (std::vector<std::string>{
                                "jre-6u20-windows-i586.exe",
                                "Success opening key SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"}));
  EXPECT_TRUE(Installed(L"jre1.6"));
}

// Every failure of the step goes to the debugger output only; the installation counts
// as successful.
TEST(JavaRuntimeOutcomes, TheJrepathStepReportsItsFailuresToTheDebuggerOnly) {
  const std::string kOpenFailed = "Failed to open registry SOFTWARE\\JavaSoft\\Java Runtime Environment..";
  const std::string kVersionFailed =
      "Failed to query value of SOFTWARE\\JavaSoft\\Java Runtime Environment\\CurrentVersion..";
  const std::string kEnvironmentFailed =
      "Error opening key SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  const std::string kEnvironmentOpened =
      "Success opening key SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  auto longHome = [](std::size_t length) { return L"C:\\" + Text(length - 3, L'j'); };
  struct Case {
    const char* note;
    std::vector<os::sim::Effect> installerEffects;
    bool environmentKey;
    bool environmentReadOnly;
    std::string debugLine;  // after the installer's name; empty: none
    std::optional<Text> jrepath;
  } cases[] = {
      {"no Java key", {}, true, false, kOpenFailed, std::nullopt},
      {"no CurrentVersion",
       {[](os::sim::Machine& machine) { machine.WithKey(os::Hive::LocalMachine, kJavaKey); }},
       true,
       false,
       kVersionFailed,
       std::nullopt},
      {"no key of the version",
       {[](os::sim::Machine& machine) {
         machine.WithValue(os::Hive::LocalMachine, kJavaKey, L"CurrentVersion", Sz(L"1.6"));
       }},
       true,
       false,
       "Failed to open registry SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.6",
       std::nullopt},
      {"no JavaHome",
       {[](os::sim::Machine& machine) {
         machine.WithValue(os::Hive::LocalMachine, kJavaKey, L"CurrentVersion", Sz(L"1.6"));
         machine.WithKey(os::Hive::LocalMachine, kJavaKey + L"\\1.6");
       }},
       true,
       false,
       "Failed to query value of SOFTWARE\\JavaSoft\\Java Runtime Environment\\CurrentVersion\\1.6\\JavaHome",
       std::nullopt},
      // 255 characters and the terminator fill the buffer; a longer home is not cut short.
      {"a JavaHome of 255 characters", {RegistersJava(L"1.6", longHome(255))}, true, false, kEnvironmentOpened,
       longHome(255)},
      {"a JavaHome of 256 characters",
       {RegistersJava(L"1.6", longHome(256))},
       true,
       false,
       "Failed to query value of SOFTWARE\\JavaSoft\\Java Runtime Environment\\CurrentVersion\\1.6\\JavaHome",
       std::nullopt},
      {"no environment key", {RegistersJava(L"1.6", kJavaHome)}, false, false, kEnvironmentFailed, std::nullopt},
      {"a read-only environment key", {RegistersJava(L"1.6", kJavaHome)}, true, true, kEnvironmentFailed,
       std::nullopt},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kWin7);
    if (c.environmentKey) m.WithKey(os::Hive::LocalMachine, kEnvironmentKey);
    if (c.environmentReadOnly) m.readOnlyKeys.insert({os::Hive::LocalMachine, os::sim::Lower(kEnvironmentKey)});
    os::sim::Program installer;
    installer.effects = c.installerEffects;
    m.WithInstaller(kInstaller).WithProgram(kInstaller, installer);

    EXPECT_EQ(Outcome(L"jre1.6", Mode::Interactive), L"") << c.note;

    EXPECT_EQ(DebugOutput(m), (std::vector<std::string>{"jre-6u20-windows-i586.exe", c.debugLine})) << c.note;
    auto jrepath = Jrepath(m);
    EXPECT_EQ(jrepath.has_value(), c.jrepath.has_value()) << c.note;
    if (jrepath && c.jrepath) {
      EXPECT_EQ(jrepath->data, Sz(*c.jrepath).data) << c.note;
    }
    EXPECT_EQ(m.Registry().KeyExists(os::Hive::LocalMachine, kEnvironmentKey, os::RegView::Default), c.environmentKey)
        << c.note << ": the environment key is never created";
  }
}

}  // namespace
