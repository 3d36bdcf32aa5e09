#include "prereqlib/platform/file_helpers.h"

#include <gtest/gtest.h>

#include "test_machine.h"

namespace {

using os::Hive;
using os::RegView;

TEST(FileHelpers, ExtensionsFollowTheSystemsPathSplitting) {
  struct Case {
    const wchar_t* path;
    const wchar_t* extension;
  } cases[] = {
      {L"C:\\a\\setup.exe", L".exe"}, {L"C:\\a\\SETUP.EXE", L".EXE"}, {L"C:\\a.b\\file", L""},
      {L"file.tar.gz", L".gz"},       {L"C:\\a\\file.", L"."},        {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
}

TEST(FileHelpers, FileVersionsNeedFourNumbers) {
  TestMachine m;
  struct Case {
    const wchar_t* version;  // nullptr: a file without a version resource
    bool ok;
    std::array<std::uint32_t, 4> numbers;
  } cases[] = {
      {L"6.20.1099.0", true, {6, 20, 1099, 0}},
      {L"1.2.3", false, {0, 0, 0, 0}},
      {L"1.2.3.4.5", true, {1, 2, 3, 4}},  // the rest is not read
      {L"a.b.c.d", false, {0, 0, 0, 0}},
      {nullptr, false, {0, 0, 0, 0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    os::Text path = L"C:\\Files\\f" + std::to_wstring(n++) + L".dll";
    m.WithInstaller(path);
    if (c.version) m.WithFileVersion(path, c.version);
    std::array<std::uint32_t, 4> numbers{9, 9, 9, 9};
    EXPECT_EQ(GetFileVersionNumbers(path, numbers), c.ok) << path;
    EXPECT_EQ(numbers, c.numbers);
  }
  std::array<std::uint32_t, 4> numbers{9, 9, 9, 9};
  EXPECT_FALSE(GetFileVersionNumbers(L"C:\\Files\\missing.dll", numbers));
  EXPECT_EQ(numbers, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
}

TEST(FileHelpers, LocalMachineValuesAreReadInTheNativeViewUnderWow64) {
  const os::Text key = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";
  TestMachine m;
  m.WithArchitecture(os::kArchitectureAmd64);
  m.WithValue(Hive::LocalMachine, key, L"Install", {os::kRegDword, {1, 0, 0, 0}}, RegView::Key64);
  m.WithValue(Hive::LocalMachine, key, L"Text", {os::kRegSz, {'1', 0, 0, 0}}, RegView::Key64);
  m.WithValue(Hive::LocalMachine, key, L"Short", {os::kRegDword, {1, 0}}, RegView::Key64);
  std::uint32_t value = 0;
  EXPECT_TRUE(LocalMachineKeyExists(key));
  EXPECT_TRUE(ReadLocalMachineDword(key, L"Install", value));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(ReadLocalMachineDword(key, L"Text", value));
  EXPECT_FALSE(ReadLocalMachineDword(key, L"Short", value));
  EXPECT_FALSE(ReadLocalMachineDword(key, L"Missing", value));
  EXPECT_FALSE(ReadLocalMachineDword(key + L"\\Missing", L"Install", value));

  TestMachine native32;  // a 32-bit system has one view
  native32.WithValue(Hive::LocalMachine, key, L"Install", {os::kRegDword, {2, 0, 0, 0}});
  EXPECT_TRUE(ReadLocalMachineDword(key, L"Install", value));
  EXPECT_EQ(value, 2u);
}

// When the WOW64 question cannot be answered, the helpers read the default view and
// answer as always; nothing is raised.
TEST(FileHelpers, LocalMachineValuesAreReadInTheDefaultViewWhenWow64CannotBeTold) {
  const os::Text key = L"SOFTWARE\\Microsoft\\InetStp";
  TestMachine m;
  m.WithArchitecture(os::kArchitectureAmd64);
  m.isWow64ProcessFails = true;
  m.WithValue(Hive::LocalMachine, key, L"MajorVersion", {os::kRegDword, {7, 0, 0, 0}});
  m.WithValue(Hive::LocalMachine, L"SOFTWARE\\Native", L"Only64", {os::kRegDword, {1, 0, 0, 0}}, RegView::Key64);
  std::uint32_t value = 0;
  EXPECT_TRUE(LocalMachineKeyExists(key));
  EXPECT_TRUE(ReadLocalMachineDword(key, L"MajorVersion", value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(LocalMachineKeyExists(L"SOFTWARE\\Native"));
  EXPECT_FALSE(ReadLocalMachineDword(L"SOFTWARE\\Native", L"Only64", value));
}

TEST(FileHelpers, DriveTypesOfPathsAndOfTheRunningProgram) {
  TestMachine m;
  auto folder = m.HostPath(L"C:\\");
  m.WithDrive(L'N', folder.parent_path() / "N", os::kDriveRemote);
  m.WithDrive(L'D', folder.parent_path() / "D", os::kDriveCdRom);
  m.WithShare(L"\\\\server\\share", folder.parent_path() / "share");
  struct Case {
    const wchar_t* path;
    std::uint32_t type;
  } cases[] = {
      {L"C:\\Media\\Setup.exe", os::kDriveFixed},
      {L"n:\\Media\\Setup.exe", os::kDriveRemote},
      {L"D:\\Setup.exe", os::kDriveCdRom},
      {L"Q:\\Setup.exe", os::kDriveNoRootDir},
      {L"\\\\server\\share\\Setup.exe", os::kDriveRemote},
      {L"\\\\other\\share\\Setup.exe", os::kDriveNoRootDir},
      {L"Media\\Setup.exe", os::kDriveFixed},     // the current drive
      {L"\\Media\\Setup.exe", os::kDriveFixed},   // the current drive
      {L"\\\\.\\D", os::kDriveCdRom},             // device paths naming the drive
      {L"\\\\.\\D\\Setup.exe", os::kDriveCdRom},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDriveTypeOfPath(c.path), c.type) << c.path;

  EXPECT_FALSE(IsRunningFromRemoteDrive());
  m.WithModulePath(L"N:\\Media\\Setup.exe");
  EXPECT_TRUE(IsRunningFromRemoteDrive());
  m.WithModulePath(L"\\\\server\\share\\Media\\Setup.exe");
  EXPECT_TRUE(IsRunningFromRemoteDrive());
  EXPECT_EQ(GetSetupDirectory(), L"\\\\server\\share\\Media\\");
}

TEST(FileHelpers, DeletingAFolderTreeKeepsTheFolderAndNeverFollowsLinks) {
  TestMachine m;
  m.WithInstaller(L"C:\\Work\\a.txt").WithInstaller(L"C:\\Work\\Sub\\b.txt").WithInstaller(L"C:\\Work\\Sub\\Deeper\\c.txt");
  m.WithInstaller(L"C:\\Precious\\keep.txt");
  std::filesystem::create_directory_symlink(m.HostPath(L"C:\\Precious"), m.HostPath(L"C:\\Work") / "Link");

  DeleteFolderTree(L"C:\\Work");
  EXPECT_EQ(m.Files().Find(L"C:\\Work\\*.*").size(), 2u) << "only . and ..";
  EXPECT_TRUE(FileExists(L"C:\\Precious\\keep.txt")) << "the linked folder's files stay";

  // A link in the folder's own place goes as a link; what it points to stays whole.
  std::filesystem::create_directory_symlink(m.HostPath(L"C:\\Precious"), m.HostPath(L"C:\\Extract"));
  DeleteFolderTree(L"C:\\Extract\\");
  EXPECT_FALSE(m.Files().GetAttributes(L"C:\\Extract").attributes.has_value());
  EXPECT_TRUE(FileExists(L"C:\\Precious\\keep.txt"));
}

}  // namespace
