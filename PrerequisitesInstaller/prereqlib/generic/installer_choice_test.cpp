#include "prereqlib/generic/installer_choice.h"

#include <functional>

#include "prereqlib/generic/generic_test_support.h"

namespace {

using namespace generic_test;

CXmlInstallerInfo Installer(const Text& path, const Text& lcid = L"", const Text& osArch = L"",
                            const Text& operatingSystems = L"", const Text& parameter = L"") {
  return {path, lcid, operatingSystems, osArch, parameter};
}

// One installation: the record and machine as shaped, the mode, and what was started
// (command line and, for the first start, working folder), the outcome and the
// warnings shown.
struct CommandCase {
  const char* what;
  std::function<void(CXmlPrerequisiteInfo&, MediaMachine&)> shape;
  Mode mode;
  std::vector<Text> starts;
  Text workingFolder;  // "" when the start names none
  Text outcome = L"";
  std::size_t warnings = 0;
};

TEST(InstallerChoice, TheFirstFittingEntryIsRunWithTheCommandItsTypeAndPlaceCallFor) {
  const Text exe = kPrerequisites + L"sample\\setup.exe";
  const Text sys = L"C:\\Windows\\system32\\";
  auto entries = [](std::initializer_list<CXmlInstallerInfo> given) {
    return [list = std::vector<CXmlInstallerInfo>(given)](CXmlPrerequisiteInfo& info, MediaMachine&) {
      std::size_t i = 0;
      for (const auto& entry : list) *info.Installers.At(i++) = entry;
    };
  };
  auto also = [](auto first, std::function<void(CXmlPrerequisiteInfo&, MediaMachine&)> second) {
    return [first, second](CXmlPrerequisiteInfo& info, MediaMachine& m) {
      first(info, m);
      second(info, m);
    };
  };
  const CommandCase cases[] = {
      {"exe under the prerequisites folder, in its own folder", entries({Installer(L"sample\\setup.exe")}),
       Mode::Interactive, {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"silent arguments", entries({Installer(L"sample\\setup.exe")}), Mode::Silent,
       {L"\"" + exe + L"\" /quiet /norestart"}, kPrerequisites + L"sample"},
      {"only in the common folder", entries({Installer(L"shared\\tool.exe")}), Mode::Interactive,
       {L"\"" + kCommon + L"shared\\tool.exe\" /passive"}, kCommon + L"shared"},
      {"in neither folder: the prerequisites path fails to start", entries({Installer(L"none\\x.exe")}),
       Mode::Interactive, {L"\"" + kPrerequisites + L"none\\x.exe\" /passive"}, kPrerequisites + L"none",
       L"Unable to install \"" + kPrerequisites + L"none\\x.exe\" /passive.\nDo you want to continue?"},
      {"at the expanded path: no arguments", entries({Installer(L"%ToolDir%\\tool.exe")}), Mode::Interactive,
       {L"C:\\Tools\\tool.exe"}, L"C:\\Tools"},
      {"at an expanded path with blanks: quoted", entries({Installer(L"%ToolDir% 2\\tool.exe")}), Mode::Interactive,
       {L"\"C:\\Tools 2\\tool.exe\""}, L"C:\\Tools 2"},
      {"at the expanded path with a Parameter: no folder to insert",
       entries({Installer(L"%ToolDir%\\tool.exe", L"", L"", L"", L"/dir \"[PrerequisiteDir]\"")}), Mode::Interactive,
       {L"\"C:\\Tools\\tool.exe\" /dir \"\""}, L"C:\\Tools"},
      {"located with arguments: the Parameter is not used",
       entries({Installer(L"sample\\setup.exe", L"", L"", L"", L"/p")}), Mode::Interactive,
       {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"located with no arguments: the Parameter names the folder",
       also(entries({Installer(L"sample\\setup.exe", L"", L"", L"", L"/p [PrerequisiteDir]x [PrerequisiteDir]")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.CommandArguments.Normal = L""; }),
       Mode::Interactive, {L"\"" + exe + L"\" /p " + kPrerequisites + L"x " + kPrerequisites}, kPrerequisites + L"sample"},
      {"the common folder's Parameter names the common folder",
       also(entries({Installer(L"shared\\tool.exe", L"", L"", L"", L"/p [PrerequisiteDir]")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.CommandArguments.Normal = L""; }),
       Mode::Interactive, {L"\"" + kCommon + L"shared\\tool.exe\" /p " + kCommon}, kCommon + L"shared"},
      {"/LCID gets the entry's LCID after its first occurrence",
       also(entries({Installer(L"sample\\setup.exe", L"1033")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.CommandArguments.Normal = L"/q /LCID/LCID"; }),
       Mode::Interactive, {L"\"" + exe + L"\" /q /LCID 1033 /LCID"}, kPrerequisites + L"sample"},
      {"/LCID is removed when the entry has none",
       also(entries({Installer(L"sample\\setup.exe")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.CommandArguments.Normal = L"/q /LCID x/LCID"; }),
       Mode::Interactive, {L"\"" + exe + L"\" /q  x"}, kPrerequisites + L"sample"},
      {"an entry for another language is passed over",
       also(entries({Installer(L"sample\\setup.exe", L"1033"), Installer(L"sample\\de.exe", L"1031")}),
            [](CXmlPrerequisiteInfo&, MediaMachine& m) { m.systemLanguage = 1031; }),
       Mode::Interactive, {L"\"" + kPrerequisites + L"sample\\de.exe\" /passive"}, kPrerequisites + L"sample"},
      {"an entry for another architecture is passed over",
       entries({Installer(L"sample\\x64.exe", L"", L"x64"), Installer(L"sample\\setup.exe", L"", L"x86")}),
       Mode::Interactive, {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"an entry for other systems is passed over",
       also(entries({Installer(L"sample\\xp.exe", L"", L"", L"WinXP"), Installer(L"sample\\setup.exe", L"", L"", L"WinXP,Win7")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) {
              i.SupportedOperatingSystems.entries[0] = {L"WinXP", L"5", L"1", L"", L"", L"", L"", L"EQU"};
              i.SupportedOperatingSystems.entries[1] = {L"Win7", L"6", L"1", L"", L"", L"", L"", L"EQU"};
            }),
       Mode::Interactive, {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"entries without a Path are passed over", entries({Installer(L""), Installer(L"sample\\setup.exe")}),
       Mode::Interactive, {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"no entry fits: nothing runs", entries({Installer(L"sample\\x64.exe", L"", L"x64")}), Mode::Interactive, {}, L""},
      {"a record for another architecture installs nothing",
       also(entries({Installer(L"sample\\setup.exe")}), [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.OSArch = L"x64"; }),
       Mode::Interactive, {}, L""},
      {"the warning option shows each fitting entry's warning and installs nothing",
       also(entries({Installer(L"sample\\setup.exe"), Installer(L"sample\\x64.exe", L"", L"x64"), Installer(L"shared\\tool.exe")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.Option.ShowWarningMessage = L"1"; }),
       Mode::Interactive, {}, L"", L"", 2},
      {"a warning option other than 1 installs",
       also(entries({Installer(L"sample\\setup.exe")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.Option.ShowWarningMessage = L"true"; }),
       Mode::Interactive, {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"msi through msiexec", entries({Installer(L"sample\\runtime.msi")}), Mode::Silent,
       {L"msiexec.exe /i \"" + kPrerequisites + L"sample\\runtime.msi\" /quiet /norestart"}, L""},
      {"msu through wusa", entries({Installer(L"sample\\update.MSU")}), Mode::Interactive,
       {L"Wusa.exe \"" + kPrerequisites + L"sample\\update.MSU\" /passive"}, L""},
      {"the type ignores case", entries({Installer(L"sample\\SETUP.EXE")}), Mode::Interactive,
       {L"\"" + kPrerequisites + L"sample\\SETUP.EXE\" /passive"}, kPrerequisites + L"sample"},
      {"bat through cmd /c with its path quoted and no arguments", entries({Installer(L"my dir\\run.bat")}),
       Mode::Interactive, {L"cmd.exe /c \"\"" + kPrerequisites + L"my dir\\run.bat\"\""}, L""},
      {"bat with a Parameter",
       also(entries({Installer(L"my dir\\run.bat", L"", L"", L"", L"/x [PrerequisiteDir]")}),
            [](CXmlPrerequisiteInfo& i, MediaMachine&) { i.CommandArguments.Normal = L""; }),
       Mode::Interactive, {L"cmd.exe /c \"\"" + kPrerequisites + L"my dir\\run.bat\" /x " + kPrerequisites + L"\""}, L""},
      {"another type runs nothing", entries({Installer(L"sample\\readme.txt")}), Mode::Interactive, {}, L""},
      // A relative path names a file of the medium (beside setup), never one of the
      // folder the user started setup from.
      {"a relative path is not taken from the working folder",
       also(entries({Installer(L"sample\\setup.exe")}),
            [](CXmlPrerequisiteInfo&, MediaMachine& m) {
              m.currentFolder = L"C:\\Users\\Me\\Downloads";
              m.WithInstaller(L"C:\\Users\\Me\\Downloads\\sample\\setup.exe");
            }),
       Mode::Interactive, {L"\"" + exe + L"\" /passive"}, kPrerequisites + L"sample"},
      {"a relative path that exists beside setup is taken there",
       also(entries({Installer(L"direct\\tool.exe")}),
            [](CXmlPrerequisiteInfo&, MediaMachine& m) {
              m.currentFolder = L"C:\\Users\\Me\\Downloads";
              m.WithInstaller(L"C:\\Users\\Me\\Downloads\\direct\\tool.exe");
              m.WithInstaller(L"C:\\Media\\direct\\tool.exe");
            }),
       Mode::Interactive, {L"C:\\Media\\direct\\tool.exe"}, L"C:\\Media\\direct"},
      {"a path from the root is taken on setup's drive",
       also(entries({Installer(L"\\Tools\\tool.exe")}),
            [](CXmlPrerequisiteInfo&, MediaMachine& m) {
              m.currentFolder = L"D:\\Downloads";
              m.WithDrive(L'D', m.HostPath(L"C:\\") / "d-drive");
              m.WithInstaller(L"D:\\Tools\\tool.exe");
            }),
       Mode::Interactive, {L"C:\\Tools\\tool.exe"}, L"C:\\Tools"},
      {"a path from the root is taken on setup's share, not the working folder's drive",
       also(entries({Installer(L"\\Tools\\tool.exe")}),
            [](CXmlPrerequisiteInfo&, MediaMachine& m) {
              m.WithShare(L"\\\\server\\share", m.HostPath(L"C:\\") / "share");
              m.WithModulePath(L"\\\\server\\share\\Media\\Setup.exe");
              m.WithFile(L"\\\\server\\share\\Media\\Setup.exe");
              m.WithInstaller(L"\\\\server\\share\\Tools\\tool.exe");
              m.currentFolder = L"C:\\Users\\Me";
            }),
       Mode::Interactive, {L"\\\\server\\share\\Tools\\tool.exe"}, L"\\\\server\\share\\Tools"},
      {"a path on a drive's current folder is not joined to setup's folder",
       also(entries({Installer(L"C:tool.exe")}),
            [](CXmlPrerequisiteInfo&, MediaMachine& m) {
              m.currentFolder = L"C:\\Tools";
              m.WithInstaller(L"C:\\tool.exe");
            }),
       Mode::Interactive, {L"C:\\tool.exe"}, L"C:\\"},
      {"a path without extension is refused", entries({Installer(L"sample\\setup")}), Mode::Interactive, {}, L"",
       L"File is invalid for the prerequisite Sample Runtime"},
  };
  for (const auto& c : cases) {
    MediaMachine m;
    m.WithEnvironment(L"ToolDir", L"C:\\Tools");
    for (const wchar_t* file : {L"C:\\Tools\\tool.exe", L"C:\\Tools 2\\tool.exe", L"C:\\Media\\common\\shared\\tool.exe",
                             L"C:\\Media\\prerequisites\\my dir\\run.bat"}) {
      m.WithInstaller(file);
    }
    for (const wchar_t* file : {L"setup.exe", L"de.exe", L"x64.exe", L"xp.exe", L"SETUP.EXE", L"runtime.msi",
                                L"update.MSU", L"readme.txt", L"setup"}) {
      m.WithInstaller(kPrerequisites + L"sample\\" + file);
    }
    for (const wchar_t* tool : {L"msiexec.exe", L"Wusa.exe", L"cmd.exe"}) m.WithInstaller(Text(L"C:\\Windows\\System32\\") + tool);
    CXmlPrerequisiteInfo info = Record(L"PRODUCTCODECHECK");
    info.CommandArguments = {L"/quiet /norestart", L"/passive"};
    info.Option.Message = L"Read this first";
    c.shape(info, m);

    EXPECT_EQ(Outcome(info, c.mode), c.outcome) << c.what;
    EXPECT_EQ(Starts(m), c.starts) << c.what;
    auto starts = Entries(m, "processStart");
    if (!starts.empty()) {
      EXPECT_EQ(os::sim::FromUtf8(starts.front().value("workingFolder", "")), c.workingFolder) << c.what;
    }
    auto boxes = Entries(m, "messageBox");
    ASSERT_EQ(boxes.size(), c.warnings) << c.what;
    for (const auto& box : boxes) {
      EXPECT_EQ(box.value("text", ""), "Read this first");
      EXPECT_EQ(box.value("caption", ""), "Sample Runtime");
      EXPECT_EQ(box.value("style", 0u), os::kMbOk | os::kMbIconWarning);
    }
  }
}

TEST(InstallerChoice, A32BitSetupOn64BitWindowsStartsExeAndBatWithoutRedirection) {
  for (Text path : {L"sample\\setup.exe", L"sample\\run.bat", L"sample\\runtime.msi"}) {
    MediaMachine m;
    m.WithInstaller(kPrerequisites + path);
    for (const wchar_t* tool : {L"msiexec.exe", L"cmd.exe"}) {
      m.WithInstaller(Text(L"C:\\Windows\\System32\\") + tool).WithInstaller(Text(L"C:\\Windows\\SysWOW64\\") + tool);
    }
    m.WithArchitecture(os::kArchitectureAmd64, false);
    CXmlPrerequisiteInfo info = Record(L"PRODUCTCODECHECK");
    info.Installers.entries[0].Path = path;
    EXPECT_EQ(Outcome(info, Mode::Interactive), L"") << os::sim::ToUtf8(path);
    auto starts = Entries(m, "processStart");
    ASSERT_EQ(starts.size(), 1u) << os::sim::ToUtf8(path);
    EXPECT_EQ(starts.front().value("fsRedirectionDisabled", false), path.find(L".msi") == Text::npos) << os::sim::ToUtf8(path);
  }
}

}  // namespace
