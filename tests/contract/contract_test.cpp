// Cases that hold on Windows and on the simulated machine alike. This file is built
// twice: natively against the simulation and for Windows, where it runs under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "contract_environment.h"
#include "contract_package.h"
#include "os/sim/text.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/text_format.h"

namespace {

using os::Hive;
using os::RegView;
using os::Text;

class Contract : public testing::Test {
 protected:
  Contract() : env_(MakeContractEnvironment()), guard_(env_->Platform()) {}
  ~Contract() override {
    // Registry keys of the tests go, whatever the outcome.
    // (Tests create at most one sub-key, named Sub.)
    for (auto [hive, key, view] : cleanup_) {
      os::Registry().DeleteKey(hive, key + L"\\Sub", view);
      os::Registry().DeleteKey(hive, key, view);
    }
  }
  void Cleanup(Hive hive, const Text& key, RegView view = RegView::Default) { cleanup_.push_back({hive, key, view}); }

  std::unique_ptr<ContractEnvironment> env_;
  os::ScopedPlatform guard_;
  std::vector<std::tuple<Hive, Text, RegView>> cleanup_;
};

std::vector<Text> Sorted(std::vector<Text> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

os::RegValue Sz(const Text& text) {
  os::RegValue v{os::kRegSz, {}};
  for (wchar_t c : text) {
    v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  v.data.insert(v.data.end(), {0, 0});
  return v;
}

// A file created anew (emptied when it exists) holding `bytes`.
bool WriteNew(const Text& path, const std::vector<std::uint8_t>& bytes) {
  auto file = os::Files().CreateShared(path);
  return file && file->Append(bytes);
}

os::RegValue Dword(std::uint32_t value) {
  return {os::kRegDword, {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)}};
}

TEST_F(Contract, RegistryValuesKeepTypeAndBytesAndMissingOnesReadAsAbsent) {
  const Text key = L"Software\\RuvuvaraContract\\Values";
  Cleanup(Hive::CurrentUser, key);
  auto& reg = os::Registry();
  ASSERT_FALSE(reg.KeyExists(Hive::CurrentUser, key, RegView::Default));
  EXPECT_FALSE(reg.SetValue(Hive::CurrentUser, key, L"x", Sz(L"y"), RegView::Default)) << "no key, no value";
  ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, key, RegView::Default));

  struct Case {
    Text name;
    os::RegValue value;
  } cases[] = {{L"Text", Sz(L"a b\u00e9")}, {L"Number", Dword(0x01020304)}, {L"", Sz(L"default value")},
               {L"Binary", {os::kRegBinary, {1, 0, 255}}}, {L"Empty", {os::kRegBinary, {}}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(reg.SetValue(Hive::CurrentUser, key, c.name, c.value, RegView::Default));
    auto read = reg.QueryValue(Hive::CurrentUser, key, c.name, RegView::Default);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->type, c.value.type);
    EXPECT_EQ(read->data, c.value.data);
  }
  EXPECT_TRUE(reg.QueryValue(Hive::CurrentUser, key, L"NUMBER", RegView::Default)) << "names ignore case";
  EXPECT_FALSE(reg.QueryValue(Hive::CurrentUser, key, L"Missing", RegView::Default));
  EXPECT_FALSE(reg.QueryValue(Hive::CurrentUser, key + L"\\Missing", L"Text", RegView::Default));
  EXPECT_TRUE(reg.DeleteValue(Hive::CurrentUser, key, L"Text", RegView::Default));
  EXPECT_FALSE(reg.QueryValue(Hive::CurrentUser, key, L"Text", RegView::Default));
  EXPECT_FALSE(reg.DeleteValue(Hive::CurrentUser, key, L"Text", RegView::Default));
}

// Key paths as a careless author writes them: a leading backslash is refused (outside
// HKEY_CLASSES_ROOT), doubled backslashes are read as one.
TEST_F(Contract, RegistryKeyPathsWithExtraBackslashes) {
  const Text key = L"Software\\RuvuvaraContract\\Slashes";
  Cleanup(Hive::CurrentUser, key);
  auto& reg = os::Registry();
  ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, key, RegView::Default));
  ASSERT_TRUE(reg.SetValue(Hive::CurrentUser, key, L"v", Sz(L"x"), RegView::Default));
  struct Case {
    Text path;
    bool found;
  } cases[] = {
      {L"\\Software\\RuvuvaraContract\\Slashes", false},
      {L"Software\\\\RuvuvaraContract\\Slashes", true},
      {L"Software\\RuvuvaraContract\\\\Slashes", true},
      {L"Software\\RuvuvaraContract\\Slashes\\", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::sim::ToUtf8(c.path));
    EXPECT_EQ(reg.KeyExists(Hive::CurrentUser, c.path, RegView::Default), c.found);
    EXPECT_EQ(reg.QueryValue(Hive::CurrentUser, c.path, L"v", RegView::Default).has_value(), c.found);
  }
}

TEST_F(Contract, RegistryViewsSeparate32BitSoftwareOnSixtyFourBitWindows) {
  const Text key = L"SOFTWARE\\RuvuvaraContract";
  Cleanup(Hive::LocalMachine, key, RegView::Key32);
  Cleanup(Hive::LocalMachine, key, RegView::Key64);
  auto& reg = os::Registry();
  ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, key, RegView::Key32));
  ASSERT_TRUE(reg.SetValue(Hive::LocalMachine, key, L"Where", Sz(L"32"), RegView::Key32));

  struct Case {
    Text key;
    RegView view;
    bool visible;
  } cases[] = {
      {key, RegView::Key32, true},
      {key, RegView::Key64, false},
      {key, RegView::Default, false},  // the test process is 64-bit
      {L"SOFTWARE\\Wow6432Node\\RuvuvaraContract", RegView::Key64, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reg.QueryValue(Hive::LocalMachine, c.key, L"Where", c.view).has_value(), c.visible)
        << os::sim::ToUtf8(c.key) << " view " << static_cast<int>(c.view);
  }
  ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, key, RegView::Key64));
  ASSERT_TRUE(reg.SetValue(Hive::LocalMachine, key, L"Flag", Dword(1), RegView::Key64));
  std::uint32_t flag = 0;
  EXPECT_TRUE(ReadLocalMachineDword(key, L"Flag", flag));
  EXPECT_EQ(flag, 1u);
  EXPECT_FALSE(ReadLocalMachineDword(key, L"Where", flag)) << "a text is not a DWORD";
}

// Keys that 64-bit Windows shares between the views: what a 32-bit program writes
// there is where a 64-bit one (Windows Installer's policy reader) looks.
TEST_F(Contract, RegistryKeysSharedBetweenTheViewsAreNotRedirected) {
  auto& reg = os::Registry();
  for (const Text parent : {L"SOFTWARE\\Policies", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies"}) {
    const Text key = parent + L"\\RuvuvaraContract";
    Cleanup(Hive::LocalMachine, key, RegView::Key32);
    ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, key, RegView::Key32));
    ASSERT_TRUE(reg.SetValue(Hive::LocalMachine, key, L"Where", Dword(32), RegView::Key32));
    const Text wow = L"SOFTWARE\\Wow6432Node" + parent.substr(8) + L"\\RuvuvaraContract";
    for (auto [path, view] : {std::pair{key, RegView::Key64}, std::pair{key, RegView::Default},
                              std::pair{wow, RegView::Key64}}) {
      EXPECT_TRUE(reg.QueryValue(Hive::LocalMachine, path, L"Where", view).has_value())
          << os::sim::ToUtf8(path) << " view " << static_cast<int>(view);
    }
  }
}

TEST_F(Contract, RegistryKeysWithSubKeysAreNotDeleted) {
  const Text key = L"Software\\RuvuvaraContract\\Tree";
  Cleanup(Hive::CurrentUser, key);
  auto& reg = os::Registry();
  ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, key + L"\\Sub", RegView::Default));
  EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, key, RegView::Default)) << "parents are created";
  EXPECT_FALSE(reg.DeleteKey(Hive::CurrentUser, key, RegView::Default));
  EXPECT_TRUE(reg.DeleteKey(Hive::CurrentUser, key + L"\\Sub", RegView::Default));
  EXPECT_TRUE(reg.DeleteKey(Hive::CurrentUser, key, RegView::Default));
  EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, key, RegView::Default));
}

TEST_F(Contract, FilesAndFoldersAnswerAsWindowsDoes) {
  Text dir = env_->NewScratchFolder();
  auto& files = os::Files();
  ASSERT_TRUE(files.CreateDirectory(dir + L"Sub Folder"));
  {
    auto file = files.OpenForAppend(dir + L"a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 0u);
    ASSERT_TRUE(file->Append({'h', 'i'}));
    EXPECT_FALSE(files.OpenForAppend(dir + L"a.txt")) << "an open file is not shared";
  }

  struct Case {
    Text path;
    std::optional<std::uint32_t> directoryBit;
    std::uint32_t error;
  } cases[] = {
      {dir + L"a.txt", 0u, os::kErrorSuccess},
      {dir + L"A.TXT", 0u, os::kErrorSuccess},
      {dir + L"Sub Folder", os::kAttributeDirectory, os::kErrorSuccess},
      {dir + L"missing.txt", std::nullopt, os::kErrorFileNotFound},
      {dir + L"missing\\x.txt", std::nullopt, os::kErrorPathNotFound},
  };
  for (const auto& c : cases) {
    auto answer = files.GetAttributes(c.path);
    EXPECT_EQ(answer.attributes.has_value(), c.directoryBit.has_value()) << os::sim::ToUtf8(c.path);
    if (answer.attributes) {
      EXPECT_EQ(*answer.attributes & os::kAttributeDirectory, *c.directoryBit);
    } else {
      EXPECT_EQ(answer.error, c.error) << os::sim::ToUtf8(c.path);
    }
  }
  EXPECT_TRUE(FileExists(dir + L"a.txt"));
  EXPECT_FALSE(FileExists(dir + L"Sub Folder")) << "a folder is not a file";

  std::vector<Text> names;
  for (const auto& found : files.Find(dir + L"*.*")) names.push_back(found.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{L".", L"..", L"Sub Folder", L"a.txt"}));
  EXPECT_EQ(files.Find(dir + L"a.TXT").size(), 1u);
  EXPECT_TRUE(files.Find(dir + L"none*").empty());

  EXPECT_EQ(files.ReadAll(dir + L"a.txt"), (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_TRUE(files.CopyFile(dir + L"a.txt", dir + L"Sub Folder\\b.txt", true));
  EXPECT_FALSE(files.CopyFile(dir + L"a.txt", dir + L"Sub Folder\\b.txt", true)) << "fail if it exists";
  EXPECT_FALSE(files.RemoveDirectory(dir + L"Sub Folder")) << "not empty";
  DeleteFolderTree(dir);
  EXPECT_TRUE(files.Find(dir + L"*.*").size() == 2u) << "only . and .. remain";
  EXPECT_TRUE(files.GetAttributes(dir).attributes.has_value()) << "the folder itself stays";
}

// A file is replaced whole by renaming another over it, as a document that must never
// be read half-written is saved.
TEST_F(Contract, AFileIsReplacedByMovingAnotherOverIt) {
  Text dir = env_->NewScratchFolder();
  auto& files = os::Files();
  auto write = [&](const Text& name, const std::vector<std::uint8_t>& bytes) { return WriteNew(dir + name, bytes); };
  ASSERT_TRUE(write(L"old.txt", {'o', 'l', 'd'}));
  ASSERT_TRUE(write(L"new.txt", {'n', 'e', 'w'}));
  ASSERT_TRUE(files.CreateDirectory(dir + L"Folder"));

  EXPECT_FALSE(files.MoveFile(dir + L"missing.txt", dir + L"old.txt", true));
  EXPECT_FALSE(files.MoveFile(dir + L"new.txt", dir + L"old.txt", false)) << "the target exists";
  EXPECT_FALSE(files.MoveFile(dir + L"new.txt", dir + L"Folder", true)) << "a folder is no file to replace";
  {
    auto held = files.OpenForAppend(dir + L"old.txt");
    ASSERT_TRUE(held);
    EXPECT_FALSE(files.MoveFile(dir + L"new.txt", dir + L"old.txt", true)) << "an open target";
  }
  {
    auto held = files.CreateShared(dir + L"other.txt");
    ASSERT_TRUE(held);
    EXPECT_FALSE(files.MoveFile(dir + L"other.txt", dir + L"old.txt", true)) << "an open source";
  }
  EXPECT_TRUE(files.MoveFile(dir + L"new.txt", dir + L"old.txt", true));
  EXPECT_EQ(files.ReadAll(dir + L"old.txt"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_FALSE(FileExists(dir + L"new.txt"));
  EXPECT_TRUE(files.MoveFile(dir + L"old.txt", dir + L"Folder\\moved.txt", false)) << "into a folder";
  EXPECT_TRUE(FileExists(dir + L"Folder\\moved.txt"));
  DeleteFolderTree(dir);
}

// A file's stamp tells one version of it from another: a change in place shows in its
// size or write time, a file moved over it in its index; a folder has none.
TEST_F(Contract, AFilesStampChangesWithItsContentAndItsReplacement) {
  Text dir = env_->NewScratchFolder();
  auto& files = os::Files();
  auto write = [&](const Text& name, const std::vector<std::uint8_t>& bytes) { return WriteNew(dir + name, bytes); };
  ASSERT_TRUE(write(L"a.txt", {'o', 'n', 'e'}));
  ASSERT_TRUE(write(L"b.txt", {'t', 'w', 'o'}));
  ASSERT_TRUE(files.CreateDirectory(dir + L"Folder"));
  EXPECT_FALSE(files.GetStamp(dir + L"missing.txt"));
  EXPECT_FALSE(files.GetStamp(dir + L"Folder")) << "a folder is no file";

  constexpr std::uint64_t kNewYear2020 = 132223104000000000ull;  // 2020-01-01 00:00 UTC
  env_->SetWriteTime(dir + L"a.txt", kNewYear2020);
  auto first = files.GetStamp(dir + L"a.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 3u);
  EXPECT_EQ(first->lastWriteTime, kNewYear2020);
  EXPECT_EQ(files.GetStamp(dir + L"A.TXT"), first) << "asked again, under another case";
  {
    auto open = files.OpenForAppend(dir + L"a.txt");
    ASSERT_TRUE(open);
    EXPECT_EQ(files.GetStamp(dir + L"a.txt"), first) << "an open file can still be asked";
  }

  auto other = files.GetStamp(dir + L"b.txt");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->volumeSerial, first->volumeSerial) << "the same volume";
  EXPECT_NE(other->fileIndex, first->fileIndex) << "another file";

  env_->SetWriteTime(dir + L"a.txt", kNewYear2020 + 10000000u);
  auto touched = files.GetStamp(dir + L"a.txt");
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->lastWriteTime, kNewYear2020 + 10000000u);
  EXPECT_EQ(touched->fileIndex, first->fileIndex) << "changed in place";

  ASSERT_TRUE(files.MoveFile(dir + L"b.txt", dir + L"a.txt", true));
  auto replaced = files.GetStamp(dir + L"a.txt");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->fileIndex, other->fileIndex) << "the file moved over it";
  DeleteFolderTree(dir);
}

// The system's SHA-256 of a file (the simulation's comes from OpenSSL).
TEST_F(Contract, FilesAreHashedWithSha256) {
  Text dir = env_->NewScratchFolder();
  {
    auto file = os::Files().OpenForAppend(dir + L"abc.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Append({'a', 'b', 'c'}));
    auto empty = os::Files().OpenForAppend(dir + L"empty.txt");
    ASSERT_TRUE(empty);
  }
  const std::array<std::uint8_t, 32> abc = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                            0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                            0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  const std::array<std::uint8_t, 32> empty = {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4,
                                              0xc8, 0x99, 0x6f, 0xb9, 0x24, 0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b,
                                              0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
  EXPECT_EQ(os::Files().Sha256(dir + L"abc.txt"), abc);
  EXPECT_EQ(os::Files().Sha256(dir + L"empty.txt"), empty);
  EXPECT_FALSE(os::Files().Sha256(dir + L"missing.txt"));
  EXPECT_FALSE(os::Files().Sha256(dir.substr(0, dir.size() - 1))) << "a folder";
}

TEST_F(Contract, FoldersAndDrivesOfTheSystem) {
  auto& files = os::Files();
  auto [temp, length] = files.GetTempPath(2048);
  EXPECT_EQ(length, temp.size());
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'\\');
  auto [cut, needed] = files.GetTempPath(3);
  EXPECT_TRUE(cut.empty());
  EXPECT_GT(needed, 3u);

  EXPECT_EQ(files.GetDriveType(L"C:\\"), os::kDriveFixed);
  EXPECT_EQ(files.GetDriveType(L"C:\\Windows\\"), os::kDriveFixed) << "a folder of the drive";
  EXPECT_EQ(files.GetDriveType(L"C:"), os::kDriveFixed);
  EXPECT_EQ(GetDriveTypeOfPath(L"C:\\Windows\\notepad.exe"), os::kDriveFixed);
  EXPECT_EQ(GetDriveTypeOfPath(L"Windows\\notepad.exe"), os::kDriveFixed) << "the current drive";
  Text system = files.GetSystemDirectory();
  EXPECT_EQ(system, files.GetWindowsDirectory() + L"\\system32") << "as Windows spells it";
  Text module = files.GetModuleFileName(260);
  EXPECT_EQ(GetSetupDirectory(), module.substr(0, module.rfind(L'\\') + 1));
  EXPECT_EQ(files.GetModuleFileName(4), module.substr(0, 3));

  std::uintptr_t token = 0;
  EXPECT_EQ(files.DisableRedirection(token), std::optional<bool>(false)) << "a 64-bit process has none";
  // Sysnative is an alias for 32-bit processes only: a 64-bit one finds no such folder.
  EXPECT_TRUE(files.GetAttributes(system).attributes.has_value());
  EXPECT_FALSE(files.GetAttributes(files.GetWindowsDirectory() + L"\\Sysnative").attributes.has_value());
  EXPECT_FALSE(files.GetAttributes(files.GetWindowsDirectory() + L"\\Sysnative\\msiexec.exe").attributes.has_value());
}

// The recording program in a folder whose name holds a blank, started the way the
// installers are.
class ContractProcess : public Contract {
 protected:
  void SetUp() override {
    dir_ = env_->NewScratchFolder();
    ASSERT_TRUE(os::Files().CreateDirectory(dir_ + L"Program Dir"));
    program_ = dir_ + L"Program Dir\\recorder.exe";
    record_ = dir_ + L"record.txt";
  }
  Text CommandLine(std::uint32_t exitCode) {
    env_->PlaceRecorder(program_, exitCode);
    return L"\"" + program_ + L"\" \"" + record_ + L"\" " + std::to_wstring(exitCode);
  }
  // A program that sleeps for `milliseconds`, then creates `marker` and exits with 0.
  std::unique_ptr<os::IRunningProcess> StartSleeper(std::uint32_t milliseconds, const Text& marker) {
    const Text sleeper = dir_ + L"Program Dir\\sleeper.exe";
    env_->PlaceSleeper(sleeper, milliseconds, marker);
    const Text line = L"\"" + sleeper + L"\" /child " + std::to_wstring(milliseconds) + L" \"" + marker + L"\"";
    return os::Processes().Start({sleeper, line});
  }
  Text dir_, program_, record_;
};

TEST_F(ContractProcess, InstallersGetTheEnvironmentWithTheirStartTimeAndTheirOwnFolder) {
  Text line = CommandLine(3010);
  std::vector<Text> before = os::Processes().GetEnvironmentStrings();
  os::SystemTime now = os::System().GetLocalTime();
  std::uint32_t exitCode = 0;
  RunProcess(line, true, exitCode, true);
  EXPECT_EQ(exitCode, 3010u);

  RecordedStart seen = env_->Recorded(record_);
  EXPECT_EQ(seen.commandLine, line);
  EXPECT_EQ(seen.workingFolder, dir_ + L"Program Dir");
  // Windows hands the block over as built (the stamp last); Wine may reorder it.
  std::vector<Text> stamps;
  std::copy_if(seen.environment.begin(), seen.environment.end(), std::back_inserter(stamps),
               [](const Text& e) { return e.rfind(L"RUVUVARA_TIMESTAMP=", 0) == 0; });
  ASSERT_EQ(stamps.size(), 1u);
  std::vector<Text> expected = before;
  expected.push_back(stamps.front());
  EXPECT_EQ(Sorted(seen.environment), Sorted(expected));
  Text stamp = stamps.front();
  Text expectedDay = PadNumber(now.year, 4) + PadNumber(now.month, 2) + PadNumber(now.day, 2) + L"_";
  EXPECT_EQ(stamp.size(), 19u + 15u);
  EXPECT_EQ(stamp.substr(19, 9), expectedDay);
}

TEST_F(ContractProcess, ExitCodesComeBackUnchangedAndNotWaitingGivesNone) {
  struct Case {
    std::uint32_t exitCode;
    bool wait;
    std::uint32_t expected;
  } cases[] = {{0, true, 0}, {1603, true, 1603}, {0xFFFFFFFE, true, 0xFFFFFFFE}, {7, false, kNoExitCode}};
  for (const auto& c : cases) {
    std::uint32_t exitCode = 12345;
    RunProcess(CommandLine(c.exitCode), c.wait, exitCode, false);
    EXPECT_EQ(exitCode, c.expected) << c.exitCode;
    exitCode = 12345;
    RunHiddenProcess(CommandLine(c.exitCode), c.wait, exitCode);
    EXPECT_EQ(exitCode, c.expected) << "hidden " << c.exitCode;
  }
}

TEST_F(ContractProcess, HiddenProcessesInheritTheEnvironmentUnchanged) {
  std::uint32_t exitCode = 0;
  RunHiddenProcess(CommandLine(0), true, exitCode);
  RecordedStart seen = env_->Recorded(record_);
  EXPECT_EQ(Sorted(seen.environment), Sorted(os::Processes().GetEnvironmentStrings()));
}

TEST_F(ContractProcess, AProgramThatCannotStartRaisesTheQuestionNamingTheCommandLine) {
  Text line = L"\"" + dir_ + L"missing.exe\" /q";
  std::uint32_t exitCode = 0;
  try {
    RunProcess(line, true, exitCode, false);
    FAIL() << "no exception";
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), L"Unable to install " + line + L".\nDo you want to continue?");
  }
  EXPECT_THROW(RunProcess(L"\"" + program_ + L"\" x", true, exitCode, false), CDescriptiveException)
      << "nothing placed there yet";
}

// The program named without ".exe", by full path, quoted or not: Windows adds the
// default extension when it looks the program up itself, and so does the launcher.
// (Unquoted, the folder has no blank, so that the recorder reads its own arguments.)
TEST_F(ContractProcess, AProgramNamedWithoutItsExtensionStartsAsItsExe) {
  env_->PlaceRecorder(program_, 5);
  env_->PlaceRecorder(dir_ + L"recorder.exe", 5);
  const Text arguments = L" \"" + record_ + L"\" 5";
  const Text lines[] = {
      L"\"" + dir_ + L"Program Dir\\recorder\"" + arguments,
      dir_ + L"recorder" + arguments,
  };
  for (const Text& line : lines) {
    SCOPED_TRACE(os::sim::ToUtf8(line));
    std::uint32_t exitCode = 12345;
    RunProcess(line, true, exitCode, true);
    EXPECT_EQ(exitCode, 5u);
    EXPECT_EQ(env_->Recorded(record_).commandLine, line);
    os::Files().DeleteFile(record_);
  }
}

// Named as given when that file exists, even beside a same-named ".exe" that is no
// program: Windows adds nothing to the application name it is handed.
TEST_F(ContractProcess, AProgramNamedWithoutAnExtensionStartsAsNamedWhenItExists) {
  const Text plain = dir_ + L"Program Dir\\plain";
  env_->PlaceRecorder(plain, 6);
  auto text = os::Files().OpenForAppend(plain + L".exe");
  ASSERT_TRUE(text);
  ASSERT_TRUE(text->Append({'n', 'o', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'}));
  text.reset();
  const Text line = L"\"" + plain + L"\" \"" + record_ + L"\" 6";
  EXPECT_EQ(ResolveProgramPath(line), plain);
  std::uint32_t exitCode = 12345;
  RunProcess(line, true, exitCode, false);
  EXPECT_EQ(exitCode, 6u);
  EXPECT_EQ(env_->Recorded(record_).commandLine, line);
}

// Only an existing program starts; the system says why another start fails.
TEST_F(ContractProcess, StartsThatCannotBeMadeFailWithTheSystemsReason) {
  auto file = os::Files().OpenForAppend(dir_ + L"notes.txt");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Append({'t', 'e', 'x', 't'}));
  file.reset();
  struct Case {
    Text program;
    std::uint32_t error;
  } cases[] = {
      {dir_ + L"missing.exe", os::kErrorFileNotFound},
      {dir_ + L"notes.txt", os::kErrorBadExeFormat},
  };
  for (const auto& c : cases) {
    os::ProcessStart start{c.program, L"\"" + c.program + L"\""};
    EXPECT_EQ(os::Processes().Start(start), nullptr) << os::sim::ToUtf8(c.program);
    EXPECT_EQ(os::Processes().LastStartError(), c.error) << os::sim::ToUtf8(c.program);
  }
}

// A program's path as people write it: "/" as a separator, ".." segments, trailing
// dots and blanks of its name all name the same program; a backslash after the file
// name makes the name invalid.
TEST_F(ContractProcess, ProgramPathsAreReadAsWindowsReadsThem) {
  env_->PlaceRecorder(program_, 4);
  struct Case {
    Text program;
    std::uint32_t error;  // kErrorSuccess: it starts
  } cases[] = {
      {dir_ + L"Program Dir/recorder.exe", os::kErrorSuccess},
      {dir_ + L"Program Dir\\..\\Program Dir\\.\\recorder.exe", os::kErrorSuccess},
      {dir_ + L"Program Dir\\recorder.exe.", os::kErrorSuccess},
      {dir_ + L"Program Dir\\recorder.exe. .", os::kErrorSuccess},
      {dir_ + L"PROGRAM DIR\\Recorder.EXE", os::kErrorSuccess},
      {dir_ + L"Program Dir\\recorder.exe\\", os::kErrorInvalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::sim::ToUtf8(c.program));
    os::ProcessStart start{c.program, L"\"" + c.program + L"\" \"" + record_ + L"\" 4"};
    auto process = os::Processes().Start(start);
    if (c.error != os::kErrorSuccess) {
      EXPECT_EQ(process, nullptr);
      EXPECT_EQ(os::Processes().LastStartError(), c.error);
      continue;
    }
    EXPECT_NE(process, nullptr) << os::Processes().LastStartError();
    if (!process) continue;
    EXPECT_EQ(process->Wait(60000), os::WaitResult::Signaled);
    EXPECT_EQ(process->ExitCode(), std::optional<std::uint32_t>(4u));
  }
}

// A file held for reading lets others read it and start it, but not write, rename,
// replace or delete it, until it is released; its digest read through the held handle
// is the file's. A file open for appending cannot be deleted either.
TEST_F(ContractProcess, AHeldFileCanBeReadAndStartedButNotChanged) {
  auto& files = os::Files();
  env_->PlaceRecorder(program_, 7);
  auto other = files.CreateShared(dir_ + L"other.exe");
  ASSERT_TRUE(other && other->Append({'x'}));
  other.reset();
  const auto digest = files.Sha256(program_);
  ASSERT_TRUE(digest);
  {
    auto held = files.HoldForReading(program_);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Sha256([] {}), digest);
    EXPECT_EQ(held->Sha256([] {}), digest) << "read from its start each time";
    EXPECT_EQ(files.Sha256(program_), digest) << "another reader";
    EXPECT_TRUE(files.ReadAll(program_));
    EXPECT_FALSE(files.OpenForAppend(program_)) << "no writer";
    EXPECT_FALSE(files.CreateShared(program_)) << "no writer";
    EXPECT_FALSE(files.MoveFile(dir_ + L"other.exe", program_, true)) << "not replaced";
    EXPECT_FALSE(files.MoveFile(program_, dir_ + L"moved.exe", false)) << "not renamed";
    EXPECT_FALSE(files.DeleteFile(program_)) << "not deleted";
    std::uint32_t exitCode = 0;
    RunProcess(L"\"" + program_ + L"\" \"" + record_ + L"\" 7", true, exitCode, false);
    EXPECT_EQ(exitCode, 7u) << "it still starts";
  }
  EXPECT_FALSE(files.HoldForReading(dir_ + L"missing.exe"));
  {
    auto log = files.OpenForAppend(dir_ + L"other.exe");
    ASSERT_TRUE(log);
    EXPECT_FALSE(files.HoldForReading(dir_ + L"other.exe")) << "a writer keeps out a reader who lets nobody write";
    EXPECT_FALSE(files.DeleteFile(dir_ + L"other.exe")) << "an open file is not deleted";
  }
  EXPECT_TRUE(files.MoveFile(dir_ + L"other.exe", program_, true)) << "released";
  EXPECT_TRUE(files.DeleteFile(program_));
}

// The wait for an installer covers the process it hands its work to; the exit code is
// still the first process's.
TEST_F(ContractProcess, AWaitedProgramIsWaitedForWithTheChildThatOutlivesIt) {
  const Text relauncher = dir_ + L"Program Dir\\relauncher.exe";
  const Text marker = dir_ + L"child done.txt";
  env_->PlaceRelauncher(relauncher, 3010, 2000, marker);
  std::uint32_t exitCode = 0;
  RunProcess(L"\"" + relauncher + L"\" 3010 2000 \"" + marker + L"\"", true, exitCode, false);
  EXPECT_EQ(exitCode, 3010u);
  EXPECT_TRUE(FileExists(marker)) << "the child had ended when the wait ended";
}

// An installer may let its child leave the job on purpose: the job allows that, so the
// child's start is not refused (the installer would end with 4).
TEST_F(ContractProcess, AChildMayLeaveTheWaitedProgramsJob) {
  const Text relauncher = dir_ + L"Program Dir\\relauncher.exe";
  const Text marker = dir_ + L"child done.txt";
  env_->PlaceRelauncher(relauncher, 3010, 500, marker);
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RELAUNCH_BREAKAWAY", L"1");
  std::uint32_t exitCode = 0;
  RunProcess(L"\"" + relauncher + L"\" 3010 500 \"" + marker + L"\"", true, exitCode, false);
  os::Processes().SetEnvironmentVariable(L"RUVUVARA_RELAUNCH_BREAKAWAY", std::nullopt);
  EXPECT_EQ(exitCode, 3010u) << "the child started";
  for (int waited = 0; waited < 100 && !FileExists(marker); ++waited) os::System().Sleep(50);
}

// A process opens by its id while it runs, as the same process (its creation time) and
// in no job of the caller's; once it has ended it never opens as a running one.
TEST_F(ContractProcess, AStartedProcessOpensByItsIdWhileItRuns) {
  const Text marker = dir_ + L"slept.txt";
  auto started = StartSleeper(1500, marker);
  ASSERT_TRUE(started);
  const std::uint32_t id = started->Id();
  const std::uint64_t created = started->CreationTime();
  EXPECT_NE(id, 0u);
  EXPECT_NE(created, 0u);
  auto opened = os::Processes().Open(id);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Id(), id);
  EXPECT_EQ(opened->CreationTime(), created);
  EXPECT_FALSE(opened->InJob());
  EXPECT_EQ(opened->Wait(0), os::WaitResult::Timeout) << "it still runs";
  EXPECT_EQ(opened->Wait(60000), os::WaitResult::Signaled);
  EXPECT_EQ(opened->ExitCode(), std::optional<std::uint32_t>(0u));
  EXPECT_TRUE(FileExists(marker));
  EXPECT_EQ(started->Wait(0), os::WaitResult::Signaled) << "the same process";
  opened.reset();
  started.reset();
  // Whoever else still holds it (Wine's own server may) keeps an ended process openable,
  // but only as an ended one.
  auto again = os::Processes().Open(id);
  EXPECT_TRUE(!again || again->CreationTime() != created || again->Wait(0) == os::WaitResult::Signaled)
      << "an ended process does not open as a running one";
  EXPECT_EQ(os::Processes().Open(0), nullptr);
}

// A process opened by its id can be ended through that handle.
TEST_F(ContractProcess, AProcessOpenedByItsIdCanBeEnded) {
  const Text marker = dir_ + L"slept.txt";
  auto started = StartSleeper(60000, marker);
  ASSERT_TRUE(started);
  auto opened = os::Processes().Open(started->Id());
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->Terminate(1603));
  EXPECT_EQ(opened->Wait(60000), os::WaitResult::Signaled);
  EXPECT_EQ(started->ExitCode(), std::optional<std::uint32_t>(1603u));
  EXPECT_FALSE(FileExists(marker));
}

// The errors a start reports have the system's texts; a code of an application's own
// has none.
TEST_F(ContractProcess, StartErrorsHaveTheSystemsTexts) {
  for (std::uint32_t code : {os::kErrorFileNotFound, os::kErrorPathNotFound, os::kErrorAccessDenied,
                             os::kErrorBadExeFormat, os::kErrorDirectory}) {
    EXPECT_NE(os::Processes().ErrorText(code), L"") << code;
  }
  EXPECT_EQ(os::Processes().ErrorText(0x20001234u), L"");
}

// A mutex another process holds exists (in the global namespace too) until it has been
// released; asking never takes it.
TEST_F(ContractProcess, AMutexAnotherProcessHoldsExistsUntilItIsReleased) {
  const Text name = L"Global\\ruvuvara-contract-" + std::to_wstring(os::System().GetTickCount());
  EXPECT_FALSE(os::Processes().MutexExists(name));
  env_->HoldMutexElsewhere(name, 2000);
  EXPECT_TRUE(os::Processes().MutexExists(name));
  EXPECT_TRUE(os::Processes().MutexExists(name)) << "asking did not take it";
  bool released = false;
  for (int polls = 0; polls < 100 && !released; ++polls) {
    os::System().Sleep(100);
    released = !os::Processes().MutexExists(name);
  }
  EXPECT_TRUE(released);
}

TEST_F(ContractProcess, BareToolNamesStartFromTheSystemFolder) {
  const Text line = L"cmd.exe /c exit 0";
  const Text cmd = os::Files().GetSystemDirectory() + L"\\cmd.exe";
  EXPECT_EQ(ResolveProgramPath(line), cmd);
  // The simulation has no command interpreter of its own: one stands in.
  if (!FileExists(cmd)) env_->PlaceRecorder(cmd, 0);
  std::uint32_t exitCode = 12345;
  RunProcess(line, true, exitCode, true);
  EXPECT_EQ(exitCode, 0u);
}

// Version texts read the way the C library's strtod reads them in the "C" locale, on
// Windows (MinGW's run-time) as in the simulation.
TEST(ContractText, LeadingNumbersReadAsTheCLibraryReadsThem) {
  const std::pair<const wchar_t*, double> cases[] = {
      {L"1.6", 1.6},     {L"1.6.0_20", 1.6}, {L" 1.6", 1.6}, {L"v1.6", 0},       {L"", 0},
      {L"16e-1", 1.6},   {L"1e1", 10},       {L"0x1.8", 1.5}, {L"1.6e", 1.6},    {L"-2", -2},
      {L"+.5", 0.5},     {L"1,5", 1},
  };
  for (const auto& [text, number] : cases) EXPECT_DOUBLE_EQ(LeadingFloatingNumber(text), number) << os::sim::ToUtf8(text);
  EXPECT_TRUE(std::isinf(LeadingFloatingNumber(L"INF")));
  EXPECT_TRUE(std::isinf(LeadingFloatingNumber(L"-infinity")));
  EXPECT_TRUE(std::isnan(LeadingFloatingNumber(L"nan")));
}

TEST_F(Contract, TheLogIsUtf16WithByteOrderMarkAndCrLfLines) {
  Text path = env_->NewScratchFolder() + L"run.log";
  os::SystemTime now = os::System().GetLocalTime();
  WriteLog(path.c_str(), L"INFO", L"InitInstance", L"100% done, %s %d %1");
  WriteLog(path.c_str(), nullptr, nullptr, L"second");
  WriteLog(path.c_str(), L"ERROR", L"X", nullptr);
  WriteLog(nullptr, L"ERROR", L"X", L"no file");

  auto bytes = os::Files().ReadAll(path);
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->size(), 4u);
  EXPECT_EQ((*bytes)[0], 0xFF);
  EXPECT_EQ((*bytes)[1], 0xFE);
  Text text;
  for (std::size_t i = 2; i + 1 < bytes->size(); i += 2) text += static_cast<wchar_t>((*bytes)[i] | ((*bytes)[i + 1] << 8));
  Text date = PadNumber(now.month, 2) + L"/" + PadNumber(now.day, 2) + L"/" + PadNumber(now.year % 100, 2);
  // [MM/DD/YY HH:MM:SS] is 19 characters; the time of day may move on between calls.
  const Text first = L"INFO: (InitInstance) 100% done, %s %d %1\r\n";
  const Text second = L"N/A: (N/A) second\r\n";
  ASSERT_EQ(text.size(), 2 * 20 + first.size() + second.size());
  EXPECT_EQ(text.substr(0, 10), L"[" + date + L" ");
  EXPECT_EQ(text.substr(20, first.size()), first);
  EXPECT_EQ(text.substr(20 + first.size(), 10), L"[" + date + L" ");
  EXPECT_EQ(text.substr(20 + first.size() + 19), L" " + second);

  // Appending to an existing file adds no second byte-order mark.
  WriteLog(path.c_str(), L"INFO", L"Y", L"third");
  auto after = os::Files().ReadAll(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(std::search(after->begin() + 2, after->end(), bytes->begin(), bytes->begin() + 2), after->end());
  EXPECT_EQ(std::equal(bytes->begin(), bytes->end(), after->begin()), true);

  // A writer that has the file open makes this line go missing rather than interleave.
  auto held = os::Files().OpenForAppend(path);
  ASSERT_TRUE(held);
  WriteLog(path.c_str(), L"INFO", L"Z", L"lost");
  held.reset();
  EXPECT_EQ(os::Files().ReadAll(path)->size(), after->size());
}

// The log shares reading with readers that let others write (a log viewer following
// the file); writers stay out while it is open, and it stays out while they are.
TEST_F(Contract, TheLogSharesReadingAndKeepsOtherWritersOut) {
  Text path = env_->NewScratchFolder() + L"run.log";
  auto& files = os::Files();
  auto log = files.OpenForAppend(path);
  ASSERT_TRUE(log);
  ASSERT_TRUE(log->Append({0xFF, 0xFE}));
  auto viewer = files.OpenForReading(path);
  ASSERT_TRUE(viewer) << "a reader may open the log while it is written";
  EXPECT_FALSE(files.OpenForAppend(path)) << "a second writer stays out";
  EXPECT_FALSE(files.CreateShared(path)) << "so does one that shares";
  ASSERT_TRUE(log->Append({'a', 0}));
  log.reset();
  EXPECT_EQ(viewer->Size(), 4u) << "the reader sees what was written";
  for (int line = 0; line < 2; ++line) WriteLog(path.c_str(), L"INFO", L"X", L"while read");
  EXPECT_GT(viewer->Size(), 4u) << "the log goes on while the reader holds the file";
  EXPECT_FALSE(files.OpenForReading(env_->NewScratchFolder() + L"missing.log")) << "only an existing file";
}

// A name held by one holder at a time (a named kernel object), free again once the
// holder lets it go.
TEST_F(Contract, ANameIsHeldByOneHolderAtATime) {
  Text name = L"RuvuvaraContractName_" + std::to_wstring(os::System().GetTickCount());
  auto first = os::System().HoldName(name);
  ASSERT_TRUE(first.held);
  EXPECT_FALSE(first.heldElsewhere);
  auto second = os::System().HoldName(name);
  EXPECT_FALSE(second.held);
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_TRUE(os::System().HoldName(name + L"_2").held) << "another name is free";
  first.held.reset();
  EXPECT_TRUE(os::System().HoldName(name).held) << "free again";
}

// msiexec refuses a package that is not there with 1619 (the package cannot be opened),
// whatever it does with those it can open. Wine's msiexec answers 2 (file not found)
// instead; the simulation answers as Windows does.
TEST_F(Contract, MsiexecRefusesAPackageThatIsNotThere) {
  Text dir = env_->NewScratchFolder();
  std::uint32_t exitCode = 0;
  RunMsiexecQuiet(dir + L"missing.msi", true, exitCode);
  EXPECT_EQ(exitCode, UnderWine() ? 2u : 1619u);
  DeleteFolderTree(dir);
}

TEST_F(Contract, WindowsInstallerPackagesInstallAndAnswerQueries) {
  auto& msi = os::Installer();
  Text code;
  EXPECT_EQ(msi.QueryProductState(L"{00000000-1111-2222-3333-444444444444}"), os::kInstallStateUnknown);
  EXPECT_EQ(msi.EnumRelatedProducts(L"{00000000-1111-2222-3333-444444444444}", 0, code), os::kErrorNoMoreItems);

  std::uint32_t exitCode = 1;
  RunMsiexecQuiet(env_->ContractPackage(), true, exitCode);
  ASSERT_EQ(exitCode, 0u);
  EXPECT_EQ(msi.QueryProductState(kContractProductCode), os::kInstallStateDefault);
  ASSERT_EQ(msi.EnumRelatedProducts(kContractUpgradeCode, 0, code), os::kErrorSuccess);
  EXPECT_EQ(code, kContractProductCode);
  EXPECT_EQ(msi.EnumRelatedProducts(kContractUpgradeCode, 1, code), os::kErrorNoMoreItems);
  Text version;
  ASSERT_EQ(msi.GetProductInfo(kContractProductCode, L"VersionString", version), os::kErrorSuccess);
  EXPECT_EQ(version, kContractVersion);

  std::array<std::uint32_t, 4> numbers{9, 9, 9, 9};
  EXPECT_TRUE(GetFileVersionNumbers(env_->InstalledVersionedDll(), numbers));
  EXPECT_EQ(numbers, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_FALSE(GetFileVersionNumbers(env_->UnversionedFile(), numbers));
  EXPECT_EQ(numbers, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(GetFileVersionNumbers(env_->InstalledVersionedDll() + L".missing", numbers));

  RunProcess(L"msiexec.exe /x " + Text(kContractProductCode) + L" /qn", true, exitCode, false);
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(Contract, AFailingInPlaceInstallationRaisesTheQuestionNamingThePackage) {
  Text package = env_->NewScratchFolder() + L"missing.msi";
  try {
    InstallMsiPackage(package, L"");
    FAIL() << "no exception";
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(e.GetMessage(), L"Unable to install " + package + L".\nDo you want to continue?");
  }
}

TEST_F(Contract, SystemFactsAgreeWithEachOther) {
  auto& sys = os::System();
  auto version = sys.GetVersion();
  ASSERT_TRUE(version);
  using F = os::VersionField;
  using C = os::VersionCompare;
  struct Case {
    std::vector<os::VersionTest> tests;
    bool expected;
  } cases[] = {
      {{{F::Major, C::Equal, version->major}, {F::Minor, C::Equal, version->minor}}, true},
      {{{F::Major, C::Equal, version->major + 1}, {F::Minor, C::Equal, version->minor}}, false},
      {{{F::Major, C::GreaterEqual, version->major}, {F::Minor, C::GreaterEqual, version->minor + 1}}, false},
      {{{F::Major, C::Less, version->major + 1}, {F::Minor, C::Equal, 99}}, true},
      {{{F::ProductType, C::Equal, version->productType}}, true},
      {{{F::ProductType, C::Equal, 0}}, false},
      {{{F::Build, C::Equal, version->build}}, true},
      // The service-pack numbers are 16-bit fields and the product type an 8-bit one:
      // higher bits of a tested value are lost.
      {{{F::ProductType, C::Equal, version->productType + 0x100u}}, true},
      {{{F::Major, C::Equal, version->major},
        {F::Minor, C::Equal, version->minor},
        {F::ServicePackMajor, C::Equal, version->servicePackMajor + 0x10000u}},
       true},
      {{{F::Major, C::Equal, version->major},
        {F::Minor, C::Equal, version->minor},
        {F::ServicePackMajor, C::Equal, version->servicePackMajor},
        {F::ServicePackMinor, C::Equal, version->servicePackMinor + 0x10000u}},
       true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(sys.VerifyVersion(cases[i].tests), cases[i].expected) << i;

  EXPECT_FALSE(IsWow64()) << "the tests are a 64-bit process";
  EXPECT_TRUE(IsNativeX64());
  EXPECT_FALSE(IsNativeItanium());

  os::SystemTime now = sys.GetLocalTime();
  EXPECT_GE(now.year, 2000);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.hour < 24);

  // The 64-bit tick count is the same count as the 32-bit one, and Windows started
  // before now: setup takes the boot time as the system time less the tick count.
  std::uint32_t before = sys.GetTickCount();
  std::uint64_t uptime = sys.GetTickCount64();
  std::uint32_t after = sys.GetTickCount();
  EXPECT_LE(static_cast<std::uint32_t>(static_cast<std::uint32_t>(uptime) - before),
            static_cast<std::uint32_t>(after - before));
  constexpr std::uint64_t kYear2000 = 125911584000000000u;  // 2000-01-01 as FILETIME
  std::uint64_t systemTime = sys.GetSystemTimeAsFileTime();
  EXPECT_GE(systemTime, kYear2000);
  EXPECT_GT(systemTime - uptime * 10000, kYear2000 - 1) << "Windows started after 2000, before now";

  Text name = L"RuvuvaraContractCounter" + std::to_wstring(sys.GetTickCount());
  EXPECT_EQ(sys.AddToSharedCounter(name, 1), 1);
  EXPECT_EQ(sys.AddToSharedCounter(name, 1), 2);
  EXPECT_EQ(sys.ReadSharedCounter(name), 2);
  EXPECT_EQ(sys.AddToSharedCounter(name, -1), 1);
  EXPECT_EQ(sys.ReadSharedCounter(name), 1);
}

TEST_F(Contract, EnvironmentVariablesIgnoreCaseOfTheirNames) {
  auto& p = os::Processes();
  ASSERT_TRUE(p.SetEnvironmentVariable(L"RUVUVARA_CONTRACT", Text(L"a=b")));
  EXPECT_EQ(p.GetEnvironmentVariable(L"ruvuvara_contract"), Text(L"a=b"));
  auto entries = p.GetEnvironmentStrings();
  EXPECT_NE(std::find(entries.begin(), entries.end(), L"RUVUVARA_CONTRACT=a=b"), entries.end());
  ASSERT_TRUE(p.SetEnvironmentVariable(L"RUVUVARA_CONTRACT", std::nullopt));
  EXPECT_FALSE(p.GetEnvironmentVariable(L"RUVUVARA_CONTRACT"));
}

TEST_F(Contract, TheEnvironmentHoldsTheVariablesWindowsSetsAndTheyAgreeWithTheSystem) {
  auto& p = os::Processes();
  auto& files = os::Files();
  auto value = [&](const wchar_t* name) { return p.GetEnvironmentVariable(name).value_or(L""); };
  auto isFolder = [&](const Text& path) {
    auto attributes = files.GetAttributes(path).attributes;
    return attributes && (*attributes & os::kAttributeDirectory) != 0;
  };
  // Folders of a fresh Windows (Vista and later), 64-bit, as a 64-bit process sees them.
  for (const wchar_t* name : {L"windir", L"SystemRoot", L"ProgramFiles", L"CommonProgramFiles", L"ProgramFiles(x86)",
                              L"CommonProgramFiles(x86)", L"ProgramW6432", L"CommonProgramW6432", L"ALLUSERSPROFILE",
                              L"APPDATA", L"LOCALAPPDATA", L"ProgramData", L"PUBLIC", L"USERPROFILE", L"TEMP", L"TMP"}) {
    EXPECT_TRUE(isFolder(value(name))) << os::sim::ToUtf8(name) << "=" << os::sim::ToUtf8(value(name));
  }
  for (const wchar_t* name : {L"SystemDrive", L"HOMEDRIVE", L"HOMEPATH", L"USERNAME", L"COMPUTERNAME", L"ComSpec",
                              L"PATH", L"PATHEXT", L"PROCESSOR_ARCHITECTURE", L"NUMBER_OF_PROCESSORS"}) {
    EXPECT_FALSE(value(name).empty()) << os::sim::ToUtf8(name);
  }
  const Text windows = files.GetWindowsDirectory();
  EXPECT_TRUE(os::sim::EqualsIgnoreCase(value(L"windir"), windows));
  EXPECT_TRUE(os::sim::EqualsIgnoreCase(value(L"SystemRoot"), windows));
  EXPECT_TRUE(os::sim::EqualsIgnoreCase(value(L"SystemDrive"), windows.substr(0, 2)));
  EXPECT_TRUE(os::sim::EqualsIgnoreCase(value(L"ComSpec"), files.GetSystemDirectory() + L"\\cmd.exe"));
  EXPECT_TRUE(os::sim::StartsWithIgnoreCase(value(L"PATH"), files.GetSystemDirectory() + L";"));
  // Windows writes the extensions in capitals, Wine in small letters; both match them ignoring case.
  EXPECT_NE(os::sim::Lower(value(L"PATHEXT")).find(L".exe"), Text::npos);
  EXPECT_EQ(value(L"OS"), L"Windows_NT");
  EXPECT_TRUE(os::sim::EqualsIgnoreCase(value(L"HOMEDRIVE") + value(L"HOMEPATH"), value(L"USERPROFILE")));
  const Text temp = files.GetTempPath(2048).first;
  EXPECT_TRUE(os::sim::EqualsIgnoreCase(value(L"TEMP") + L"\\", temp)) << os::sim::ToUtf8(temp);
  EXPECT_EQ(value(L"TMP"), value(L"TEMP"));
  EXPECT_GT(std::stoul(value(L"NUMBER_OF_PROCESSORS")), 0u);
  // A 64-bit process sees the 64-bit folders under both names, and no WOW64 variable.
  EXPECT_FALSE(IsWow64());
  EXPECT_EQ(value(L"ProgramFiles"), value(L"ProgramW6432"));
  EXPECT_EQ(value(L"CommonProgramFiles"), value(L"CommonProgramW6432"));
  EXPECT_FALSE(os::sim::EqualsIgnoreCase(value(L"ProgramFiles"), value(L"ProgramFiles(x86)")));
  EXPECT_EQ(value(L"PROCESSOR_ARCHITECTURE"), L"AMD64");
  EXPECT_FALSE(p.GetEnvironmentVariable(L"PROCESSOR_ARCHITEW6432")) << "only under WOW64";
}

TEST_F(Contract, TheMsxml6PrerequisiteAnswersAsTheDllInTheSystemFolderDictates) {
  std::array<std::uint32_t, 4> version{};
  ASSERT_TRUE(GetFileVersionNumbers(os::Files().GetSystemDirectory() + L"\\msxml6.dll", version));
  bool atLeast603883 = version[0] > 6 || (version[0] == 6 && (version[1] > 0 || version[2] >= 3883));
  EXPECT_EQ(CreatePrerequisite(L"msxml6")->IsInstalled(), atLeast603883);
}

TEST_F(Contract, TheStringTableServesSetupTexts) {
  EXPECT_EQ(os::UserInterface().LoadString(2007), L"Ostra Setup Wrapper");
  EXPECT_EQ(os::UserInterface().LoadString(3003), L"Unable to install %1.\nDo you want to continue?");
  EXPECT_EQ(os::UserInterface().LoadString(1), L"");
}

}  // namespace
