/*
 * Runs the Windows component prerequisites by identifier against simulated machines and pins what
 * they detect, which command lines they start and how they judge the results. Each case builds its
 * own TestMachine, prepares it with a system, adds files, registry values, products or installers,
 * and then asks Installed or Outcome, so no state passes from one case to the next. "Installed"
 * here means that nothing needs to be done, which includes systems that do not need the component.
 * What was run is read back from the machine afterwards, through Starts for processes and Entries
 * for in-process installer calls.
 */
#include "prereqlib/catalogue/windows_components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/sim/text.h"
#include "prereqlib/catalogue/catalogue_test_support.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

using namespace catalogue_test;

// --- Detection ---

struct VersionCase {
  Os system;
  const wchar_t* version;  // nullptr: no file
  // True also where the system does not need the component: the Remote Desktop rows expect true on
  // XP with no client file at all.
  bool installed;
};

// Shared by the members that are judged by the version of one file. The file is added only when
// the row has a version, so a null row tests a machine where the version cannot be read, which is
// a different case from a version that is too low.
void CheckFileVersionDetection(const Text& identifier, const Text& file, const std::vector<VersionCase>& cases) {
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    if (c.version != nullptr) m.WithFileVersion(file, c.version);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
    // names the system and the version because all rows fail on this same line.
    EXPECT_EQ(Installed(identifier), c.installed)
        << os::sim::ToUtf8(identifier) << " on " << Describe(c.system) << " with "
        << (c.version ? os::sim::ToUtf8(c.version) : "no file");
  }
}

TEST(WindowsInstallerDetection, Msi31IsNeededOnlyOnWindows5xThatIsNotX64) {
  CheckFileVersionDetection(L"msi31", L"C:\\Windows\\System32\\msi.dll",
                            {{kXpSp3, L"3.1.4000.2435", true},
                             {kXpSp3, L"3.0.2600.0", false},
                             {kXp, L"3.0.9999.9999", false},
                             {kXpSp3, L"4.5.6001.22159", true},
                             {kXpSp3, L"10.0.0.0", true},
                             {kXpSp3, nullptr, false},
                             {kWin2000, L"2.0.2600.2", false},
                             {k2003, L"3.0.3790.0", false},
                             {k2003Itanium, L"3.0.3790.0", false},
                             {kXpX64, L"3.0.3790.0", true},
                             {k2003X64, L"3.0.3790.0", true},
                             {kVista, L"3.0.0.0", true},
                             {kWin7, nullptr, false}});
}

TEST(WindowsInstallerDetection, Msi45IsNeededOnXpServer2003AndWindows60) {
  CheckFileVersionDetection(L"msi45", L"C:\\Windows\\System32\\msi.dll",
                            {{kWin2000, L"2.0.2600.2", true},
                             {kWin2000, nullptr, false},
                             {kWin7, L"4.0.0.0", true},
                             {k2008R2, L"3.1.0.0", true},
                             {kVista, L"4.0.6000.16386", false},
                             {kVista, L"4.5.6001.22159", true},
                             {kVista, L"5.0.0.0", true},
                             {k2008, L"4.0.6001.18000", false},
                             {kVistaX64, L"4.0.6002.18005", false},
                             {kXpSp3, L"3.1.4000.2435", false},
                             {kXpSp3, L"4.5.6001.22159", true},
                             {kXpX64, L"3.1.4000.2435", false},
                             {k2003Sp2, L"3.1.4000.2435", false},
                             {k2003Sp2, L"4.10.0.0", true}});
}

TEST(MsxmlDetection, Msxml3Sp4NeedsAtLeast8_40_9419ComparedFieldByField) {
  CheckFileVersionDetection(L"msxml3sp4", L"C:\\Windows\\System32\\msxml3.dll",
                            {{kXpSp2, L"8.40.9419.0", true},
                             {kXpSp2, L"8.40.9418.0", false},
                             {kXpSp2, L"8.90.1101.0", true},
                             {kXpSp2, L"8.100.0.0", true},
                             {kXpSp2, L"8.39.99999.0", false},
                             {kXpSp2, L"9.0.0.0", true},
                             {kXpSp2, nullptr, false},
                             {kWin7X64, L"8.40.9419.0", true},
                             {kWin7X64, L"8.40.9418.9", false}});
}

// 6.0.10000.0 guards against comparing text: as a number 10000 is above 3883, but as a string it
// would sort below it. 6.10.1129.0 passes although its build is lower than 3883, because minor 10
// has already decided against 0.
TEST(MsxmlDetection, Msxml6NeedsAtLeast6_0_3883InTheSystemFolder) {
  CheckFileVersionDetection(L"msxml6", L"C:\\Windows\\system32\\msxml6.dll",
                            {{kXpSp3, L"6.0.3883.0", true},
                             {kXpSp3, L"6.0.3882.0", false},
                             {kXpSp3, L"6.10.1129.0", true},
                             {kXpSp3, L"6.0.10000.0", true},
                             {kXpSp3, L"5.99.9999.0", false},
                             {kXpSp3, nullptr, false},
                             {kWin7X64, L"6.0.3883.0", true},
                             {kWin7X64, L"6.0.3882.0", false}});
}

// The limit itself is not enough here, unlike the other file checks: 6.0.6000.16458 fails and
// 6.0.6000.16459 passes. XP x64 falls under the same rule as Server 2003, while 32-bit XP passes
// with 5.1.2600.5512 or with no client file.
TEST(RemoteDesktopDetection, OnlyServer2003ClassSystemsNeedANewerClientThan6_0_6000_16458) {
  CheckFileVersionDetection(L"mstsc6_win2k3", L"C:\\Windows\\system32\\mstsc.exe",
                            {{kWin2000, nullptr, true},
                             {kXpSp3, nullptr, true},
                             {kXpSp3, L"5.1.2600.5512", true},
                             {kVista, nullptr, true},
                             {kWin7, nullptr, true},
                             {k2003, L"6.0.6000.16459", true},
                             {k2003, L"6.0.6000.16458", false},
                             {k2003, L"5.2.3790.1830", false},
                             {k2003, L"6.1.7600.16385", true},
                             {k2003, nullptr, false},
                             {kXpX64, L"6.0.6000.16458", false},
                             {kXpX64, L"6.0.6001.18000", true}});
}

TEST(MdacDetection, FullInstallVerOrElsePatchLevelMustBeAtLeast2_81) {
  const Text key = L"Software\\Microsoft\\DataAccess";
  struct Case {
    bool keyExists;
    const wchar_t* fullInstallVer;
    const wchar_t* patchLevel;
    bool installed;
  } cases[] = {
      {true, L"2.80.1022.0", L"2.81.1117.0", true},
      {true, L"2.81.1117.0", nullptr, true},
      {true, L"2.53.6200.0", nullptr, false},
      {true, L"2.53.6200.0", L"2.71.9030.0", false},
      {true, L"2.90", nullptr, true},
      {true, L"2.9.0.0", nullptr, false},
      {true, L"3.0", nullptr, true},
      {true, L"-3.99", nullptr, false},
      {true, L"", L"2.81", true},
      {true, nullptr, L"2.81.1117.0", false},
      {true, nullptr, nullptr, false},
      {false, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kXpSp2);
    // The key is created apart from the values so that one row can have the key with neither value
    // in it and another can have no key at all.
    if (c.keyExists) m.WithKey(os::Hive::LocalMachine, key);
    if (c.fullInstallVer) m.WithValue(os::Hive::LocalMachine, key, L"FullInstallVer", Sz(c.fullInstallVer));
    if (c.patchLevel) m.WithValue(os::Hive::LocalMachine, key, L"PatchLevel", Sz(c.patchLevel));
    EXPECT_EQ(Installed(L"mdac28"), c.installed)
        << (c.fullInstallVer ? os::sim::ToUtf8(c.fullInstallVer) : "-") << " / "
        << (c.patchLevel ? os::sim::ToUtf8(c.patchLevel) : "-");
  }
}

// State 5 is the default state, and the rows with 1 or 2 do not count even though the product is
// known to the machine. WSE 2.0 SP3 has two product codes and either one is enough: with the first
// in state 1 and the second in state 5 it is installed.
TEST(WseDetection, ProductsCountOnlyInTheDefaultState) {
  const wchar_t* wse20a = L"{F3CA9611-CD42-4562-ADAB-A554CF8E17F1}";
  const wchar_t* wse20b = L"{6F396FFB-CC3A-4335-BC0B-2AEF38F4492C}";
  const wchar_t* wse30 = L"{E3E71D07-CD27-46CB-8448-16D4FB29AA13}";
  // Fills in just the code and the state; the other fields of the product keep their defaults.
  auto product = [](const wchar_t* code, std::int32_t state) {
    os::sim::Product p;
    p.code = code;
    p.state = state;
    return p;
  };
  struct Case {
    std::vector<os::sim::Product> products;
    bool wse20sp3;
    bool wse30;
  } cases[] = {
      {{}, false, false},
      {{product(wse20a, 5)}, true, false},
      {{product(wse20b, 5)}, true, false},
      {{product(wse20a, 1), product(wse20b, 2)}, false, false},
      {{product(wse20a, 1), product(wse20b, 5)}, true, false},
      {{product(wse30, 5)}, false, true},
      {{product(wse30, 1)}, false, false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kXpSp2);
    for (const auto& product : c.products) m.WithProduct(product);
    // Both members are asked about the same machine, so a row also proves that a product of one
    // does not satisfy the other.
    EXPECT_EQ(Installed(L"wse20sp3"), c.wse20sp3) << c.products.size();
    EXPECT_EQ(Installed(L"wse30"), c.wse30) << c.products.size();
  }
}

// The version text is split at commas, not dots, which is why "5.6.0.8820" fails while
// "5,6,0,8820" passes. Major and minor are whole numbers: "5,60" passes as 60 against 6, "4,9,9,9"
// fails on major 4, and "5" fails for want of a minor part.
TEST(WindowsScriptDetection, VersionTextMustBeAtLeast5_6) {
  const Text key = L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{4f645220-306d-11d2-995d-00c04f98bbc9}";
  struct Case {
    const wchar_t* version;  // nullptr: no value
    bool installed;
  } cases[] = {
      {L"5,6,0,8820", true}, {L"5,1,0,0", false}, {L"6,0,0,0", true},    {L"5,60", true},   {L"5", false},
      {L"4,9,9,9", false},   {L"5.6.0.8820", false}, {L"", false},     {nullptr, false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kWin2000);
    // The key is there in every row, so the null row tests a missing value under an existing key.
    m.WithKey(os::Hive::LocalMachine, key);
    if (c.version) m.WithValue(os::Hive::LocalMachine, key, L"Version", Sz(c.version));
    EXPECT_EQ(Installed(L"wscript_56_win2k"), c.installed) << (c.version ? os::sim::ToUtf8(c.version) : "no value");
  }
}

// What matters is that the value can be read, not what it holds or which type it has: an empty
// string, a number and a binary value of no bytes all count. A key without the value does not.
TEST(ScriptDebuggerDetection, AnyReadableInstallDirValueCounts) {
  const Text key = L"SOFTWARE\\Microsoft\\ScrptDbg";
  struct Case {
    std::optional<os::RegValue> installDir;
    bool keyExists;
    bool installed;
  } cases[] = {
      {Sz(L"C:\\Program Files\\Microsoft Script Debugger\\"), true, true},
      {Sz(L""), true, true},
      {Dword(1), true, true},
      {os::RegValue{os::kRegBinary, {}}, true, true},
      {std::nullopt, true, false},
      {std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kXpSp2);
    if (c.keyExists) m.WithKey(os::Hive::LocalMachine, key);
    if (c.installDir) m.WithValue(os::Hive::LocalMachine, key, L"InstallDir", *c.installDir);
    // 999 appears only in the failure message and marks a row without a value; it is not a
    // registry type.
    EXPECT_EQ(Installed(L"script_dbg"), c.installed) << (c.installDir ? c.installDir->type : 999);
  }
}

// Each member is tried twice on 64-bit Windows 7 with a value that would satisfy it, once in each
// view. Only the default view counts, so a value that exists just in the 64-bit view is not seen.
// The IIS check below follows the opposite rule.
TEST(RegistryTextDetection, ValuesAreReadInTheProcesssOwnRegistryView) {
  struct Case {
    const wchar_t* identifier;
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* text;
  } cases[] = {
      {L"mdac28", L"Software\\Microsoft\\DataAccess", L"FullInstallVer", L"2.81.1117.0"},
      {L"wscript_56_win2k",
       L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{4f645220-306d-11d2-995d-00c04f98bbc9}", L"Version",
       L"5,6,0,8820"},
      {L"script_dbg", L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", L"C:\\Debugger\\"},
  };
  for (const auto& c : cases) {
    for (os::RegView view : {os::RegView::Default, os::RegView::Key64}) {
      TestMachine m;
      Prepare(m, kWin7X64);
      m.WithValue(os::Hive::LocalMachine, c.key, c.name, Sz(c.text), view);
      EXPECT_EQ(Installed(c.identifier), view == os::RegView::Default)
          << os::sim::ToUtf8(c.identifier) << (view == os::RegView::Default ? " in the own view" : " in the 64-bit view");
    }
  }
}

// The texts are read into 1,024 bytes: 511 characters and the terminator fit, a longer
// value cannot be read at all.
TEST(RegistryTextDetection, AValueLongerThanTheReadBufferCannotBeRead) {
  // Adds trailing blanks up to the given length, so the text means the same and only its size
  // differs between rows. The length must not be below the size of the text: the subtraction is
  // unsigned and would wrap to a huge count. With 512 characters and the terminator the value
  // takes 513 * 2 = 1,026 bytes, two more than the buffer has.
  auto padded = [](const Text& text, std::size_t characters) { return text + Text(characters - text.size(), L' '); };
  struct Case {
    const wchar_t* identifier;
    const wchar_t* key;
    const wchar_t* name;
    Text text;
    // The rows that expect false hold texts that would pass if they were shorter, so the length
    // alone makes them fail.
    bool installed;
  } cases[] = {
      {L"wscript_56_win2k",
       L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{4f645220-306d-11d2-995d-00c04f98bbc9}", L"Version",
       padded(L"5,6,0,8820", 511), true},
      {L"wscript_56_win2k",
       L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{4f645220-306d-11d2-995d-00c04f98bbc9}", L"Version",
       padded(L"5,6,0,8820", 512), false},
      {L"mdac28", L"Software\\Microsoft\\DataAccess", L"FullInstallVer", padded(L"2.81.1117.0", 511), true},
      {L"mdac28", L"Software\\Microsoft\\DataAccess", L"FullInstallVer", padded(L"2.81.1117.0", 600), false},
      {L"script_dbg", L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", padded(L"C:\\Debugger\\", 511), true},
      {L"script_dbg", L"SOFTWARE\\Microsoft\\ScrptDbg", L"InstallDir", padded(L"C:\\Debugger\\", 600), false},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, kXpSp2);
    m.WithValue(os::Hive::LocalMachine, c.key, c.name, Sz(c.text));
    EXPECT_EQ(Installed(c.identifier), c.installed) << os::sim::ToUtf8(c.identifier) << " " << c.text.size();
  }
}

// Equality is required, not a minimum: on Windows 7, 7.5 passes while both 7.0 and 8.0 fail. The
// product type takes part as well as the version, as 7.5 passes on Windows 7 and on a 6.1 domain
// controller but not on 2008 R2. Both values must be present as numbers; a text "5" is not
// accepted for MinorVersion. Version 6.2 with 8.0 is not accepted either.
TEST(IisDetection, TheVersionMustMatchTheOneOfTheSystemExactly) {
  const Text key = L"SOFTWARE\\Microsoft\\InetStp";
  // Starts from the Windows 7 release and changes one field, so any difference from the plain
  // Windows 7 rows comes from the product type.
  os::OsVersion domainController61 = os::sim::WindowsRelease("7");
  domainController61.productType = os::kProductDomainController;
  os::OsVersion windows62 = os::sim::WindowsRelease("7");
  windows62.minor = 2;
  struct Case {
    Os system;
    std::optional<os::OsVersion> version;  // instead of the release
    std::optional<os::RegValue> major, minor;
    bool installed;
    const char* note;
  } cases[] = {
      {kWin2000, {}, Dword(5), Dword(0), true, "2000 with 5.0"},
      {kXpSp2, {}, Dword(5), Dword(1), true, "XP with 5.1"},
      {kXpSp2, {}, Dword(5), Dword(0), false, "XP with 5.0"},
      {k2003, {}, Dword(6), Dword(0), true, "2003 with 6.0"},
      {kXpX64, {}, Dword(6), Dword(0), true, "XP x64 with 6.0"},
      {kVista, {}, Dword(7), Dword(0), true, "Vista with 7.0"},
      {k2008, {}, Dword(7), Dword(0), false, "2008 with 7.0"},
      {k2008, {}, Dword(7), Dword(5), false, "2008 with 7.5"},
      {kWin7, {}, Dword(7), Dword(5), true, "7 with 7.5"},
      {kWin7, {}, Dword(7), Dword(0), false, "7 with 7.0"},
      {kWin7, {}, Dword(8), Dword(0), false, "7 with 8.0"},
      {kWin7, {}, Dword(7), std::nullopt, false, "7 without MinorVersion"},
      {kWin7, {}, Dword(7), Sz(L"5"), false, "7 with a text MinorVersion"},
      {k2008R2, {}, Dword(7), Dword(5), false, "2008 R2 with 7.5"},
      {kWin7, domainController61, Dword(7), Dword(5), true, "6.1 domain controller with 7.5"},
      {kWin7, windows62, Dword(8), Dword(0), false, "6.2 with 8.0"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    // Comes after Prepare because it replaces the version which the prepared system brought along.
    if (c.version) m.WithVersion(*c.version);
    // The values have to go where the check looks for them. Under WOW64 that is the 64-bit view;
    // in the default view the row for XP x64 with 6.0 would find nothing and fail.
    os::RegView view = m.IsWow64() ? os::RegView::Key64 : os::RegView::Default;
    if (c.major) m.WithValue(os::Hive::LocalMachine, key, L"MajorVersion", *c.major, view);
    if (c.minor) m.WithValue(os::Hive::LocalMachine, key, L"MinorVersion", *c.minor, view);
    EXPECT_EQ(Installed(L"iis_verification"), c.installed) << c.note;
  }
}

// The version pair 7 and 5 is right for Windows 7 in both passes, and only the view changes. Found
// in the default view alone, it does not count.
TEST(IisDetection, UnderWow64TheValuesComeFromThe64BitView) {
  const Text key = L"SOFTWARE\\Microsoft\\InetStp";
  for (os::RegView view : {os::RegView::Key64, os::RegView::Default}) {
    TestMachine m;
    Prepare(m, kWin7X64);
    m.WithValue(os::Hive::LocalMachine, key, L"MajorVersion", Dword(7), view);
    m.WithValue(os::Hive::LocalMachine, key, L"MinorVersion", Dword(5), view);
    EXPECT_EQ(Installed(L"iis_verification"), view == os::RegView::Key64);
  }
}

// "Installed" means here that UAC is not in the way. Windows 5.x passes whatever the value says,
// and on 6.x a missing value or key passes just like 0. The type is not checked, only the bytes: a
// single byte 0 written over the preset 0xFFFFFFFF leaves 0xFFFFFF00, which is not zero and counts
// as on. Eight bytes do not fit into the number, so the read fails and the result is that of a
// missing value.
TEST(UacDetection, OnlyAnEnableLuaOfZeroOnWindows6CountsAsOff) {
  const Text key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  struct Case {
    Os system;
    bool keyExists;
    std::optional<os::RegValue> enableLua;
    bool installed;
    const char* note;
  } cases[] = {
      {kXpSp3, true, Dword(1), true, "XP, whatever the value"},
      {k2003X64, true, Dword(1), true, "2003, whatever the value"},
      {kWin7, true, Dword(1), false, "7 with 1"},
      {kWin7, true, Dword(0), true, "7 with 0"},
      {kWin7, true, std::nullopt, true, "7 without the value"},
      {kWin7, false, std::nullopt, true, "7 without the key"},
      {kVista, true, Dword(1), false, "Vista with 1"},
      {k2008R2, true, Dword(0), true, "2008 R2 with 0"},
      {kWin7, true, Dword(2), false, "7 with 2"},
      {kWin7, true, os::RegValue{os::kRegBinary, {0}}, false, "one byte 0 over the preset 0xFFFFFFFF"},
      {kWin7, true, os::RegValue{os::kRegQword, {0, 0, 0, 0, 0, 0, 0, 0}}, true, "eight bytes do not fit"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    if (c.keyExists) m.WithKey(os::Hive::LocalMachine, key);
    if (c.enableLua) m.WithValue(os::Hive::LocalMachine, key, L"EnableLUA", *c.enableLua);
    EXPECT_EQ(Installed(L"uac"), c.installed) << c.note;
  }
}

// --- Installers and command lines ---

TEST(WindowsComponentCommands, EachMemberRunsItsInstallerWithItsArguments) {
  const Text p = kPrerequisites;
  // A row pins the whole text of the command, since the members differ in form: msi45 puts its
  // path in quotes even without blanks, msi31 and mdac28 do not, and an .msu package is handed to
  // Wusa.exe. The folder in the command must be the one where the installer was found, which is
  // why some rows place it under kCommon. For script_dbg the .ini path must follow the same folder
  // as the program.
  struct Case {
    const wchar_t* identifier;
    Os system;
    Text installer;  // placed on the medium
    // An empty interactive text means that this mode starts no process to compare: the .msi
    // packages are then installed by an in-process call, which has its own test below.
    Text interactive, silent;
  } cases[] = {
      {L"msi31", kXpSp3, p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe",
       p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe",
       p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe /quiet /norestart"},
      {L"msi31", kWin2000, p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe",
       p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe",
       p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe /quiet /norestart"},
      {L"msi31", k2003Itanium, p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe",
       p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe",
       p + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe /quiet /norestart"},
      {L"msi45", kXpSp3, p + L"msi45\\WindowsXP-KB942288-v3-x86.exe",
       L"\"" + p + L"msi45\\WindowsXP-KB942288-v3-x86.exe\"",
       L"\"" + p + L"msi45\\WindowsXP-KB942288-v3-x86.exe\" /quiet /norestart"},
      {L"msi45", k2003, p + L"msi45\\WindowsServer2003-KB942288-v4-x86.exe",
       L"\"" + p + L"msi45\\WindowsServer2003-KB942288-v4-x86.exe\"",
       L"\"" + p + L"msi45\\WindowsServer2003-KB942288-v4-x86.exe\" /quiet /norestart"},
      {L"msi45", k2003Itanium, p + L"msi45\\WindowsServer2003-KB942288-v4-x86.exe",
       L"\"" + p + L"msi45\\WindowsServer2003-KB942288-v4-x86.exe\"",
       L"\"" + p + L"msi45\\WindowsServer2003-KB942288-v4-x86.exe\" /quiet /norestart"},
      {L"msi45", kXpX64, p + L"msi45\\WindowsServer2003-KB942288-v4-x64.exe",
       L"\"" + p + L"msi45\\WindowsServer2003-KB942288-v4-x64.exe\"",
       L"\"" + p + L"msi45\\WindowsServer2003-KB942288-v4-x64.exe\" /quiet /norestart"},
      {L"msi45", kVista, p + L"msi45\\Windows6.0-KB942288-v2-x86.msu",
       L"Wusa.exe \"" + p + L"msi45\\Windows6.0-KB942288-v2-x86.msu\"",
       L"Wusa.exe \"" + p + L"msi45\\Windows6.0-KB942288-v2-x86.msu\" /quiet /norestart"},
      {L"msi45", k2008, p + L"msi45\\Windows6.0-KB942288-v2-x86.msu",
       L"Wusa.exe \"" + p + L"msi45\\Windows6.0-KB942288-v2-x86.msu\"",
       L"Wusa.exe \"" + p + L"msi45\\Windows6.0-KB942288-v2-x86.msu\" /quiet /norestart"},
      {L"msi45", kVistaX64, kCommon + L"msi45\\Windows6.0-KB942288-v2-x64.msu",
       L"Wusa.exe \"" + kCommon + L"msi45\\Windows6.0-KB942288-v2-x64.msu\"",
       L"Wusa.exe \"" + kCommon + L"msi45\\Windows6.0-KB942288-v2-x64.msu\" /quiet /norestart"},
      {L"msxml3sp4", kXpSp2, p + L"msxml3sp4\\msxml3usa.msi", L"",
       L"msiexec.exe /i \"" + p + L"msxml3sp4\\msxml3usa.msi\" /quiet /norestart"},
      {L"wse20sp3", kXpSp2, p + L"wse20sp3\\MicrosoftWSE2.0SP3Runtime.msi", L"",
       L"msiexec.exe /i \"" + p + L"wse20sp3\\MicrosoftWSE2.0SP3Runtime.msi\" /quiet /norestart"},
      {L"wse30", kXpSp2, kCommon + L"wse30\\MicrosoftWSE3.0Runtime.msi", L"",
       L"msiexec.exe /i \"" + kCommon + L"wse30\\MicrosoftWSE3.0Runtime.msi\" /quiet /norestart"},
      {L"mdac28", kXpSp2, p + L"mdac28\\mdac28.exe", p + L"mdac28\\mdac28.exe", p + L"mdac28\\mdac28.exe /Q"},
      {L"wscript_56_win2k", kWin2000, p + L"wscript_56_win2k\\wscript_56_win2k.exe",
       p + L"wscript_56_win2k\\wscript_56_win2k.exe", p + L"wscript_56_win2k\\wscript_56_win2k.exe /Q"},
      {L"script_dbg", kXpSp2, p + L"script_dbg\\ScriptDebuggerHandler.exe",
       p + L"script_dbg\\ScriptDebuggerHandler.exe /Settings " + p + L"script_dbg\\ScriptDebuggerHandler.ini",
       p + L"script_dbg\\ScriptDebuggerHandler.exe /Settings " + p + L"script_dbg\\ScriptDebuggerHandler.ini"},
      {L"script_dbg", kXpSp2, kCommon + L"script_dbg\\ScriptDebuggerHandler.exe",
       kCommon + L"script_dbg\\ScriptDebuggerHandler.exe /Settings " + kCommon +
           L"script_dbg\\ScriptDebuggerHandler.ini",
       kCommon + L"script_dbg\\ScriptDebuggerHandler.exe /Settings " + kCommon +
           L"script_dbg\\ScriptDebuggerHandler.ini"},
      {L"mstsc6_win2k3", k2003, p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe",
       p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe",
       p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe /quiet /nobackup"},
      {L"mstsc6_win2k3", kXpX64, p + L"mstsc6\\WindowsServer2003.WindowsXP-KB925876-v2-x64-ENU.exe",
       p + L"mstsc6\\WindowsServer2003.WindowsXP-KB925876-v2-x64-ENU.exe",
       p + L"mstsc6\\WindowsServer2003.WindowsXP-KB925876-v2-x64-ENU.exe /quiet /nobackup"},
      {L"mstsc6_win2k3", k2003Itanium, p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe",
       p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe",
       p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe /quiet /nobackup"},
      {L"mstsc6_win2k3", k2003X64Native, p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe",
       p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe",
       p + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe /quiet /nobackup"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    // msiexec.exe and wusa.exe are registered for all rows, because the process that starts is one
    // of them rather than the installer when the row holds an .msi or .msu package.
    m.WithInstaller(c.installer).WithProgram(L"msiexec.exe", {}).WithProgram(L"wusa.exe", {});
    std::string what = os::sim::ToUtf8(c.identifier) + " on " + Describe(c.system);
    std::vector<Text> expected;
    // Skipping the interactive run altogether keeps the list of starts equal to the expected one
    // for .msi rows, where no package result has been set up.
    if (!c.interactive.empty()) {
      EXPECT_EQ(Outcome(c.identifier, Mode::Interactive), L"") << what;
      expected.push_back(c.interactive);
    }
    EXPECT_EQ(Outcome(c.identifier, Mode::Silent), L"") << what;
    expected.push_back(c.silent);
    // Both modes ran on one machine and its starts add up, so this checks the order and the number
    // of processes as well as their texts.
    EXPECT_EQ(Starts(m), expected) << what;
  }
}

// The command line names only "Wusa.exe", so comparing it would not show which program is started.
// The application name passed along with it must be the full path in the system folder, which
// keeps the choice away from the search path.
TEST(WindowsComponentCommands, UpdatePackagesRunThroughTheSystemsUpdateInstaller) {
  TestMachine m;
  Prepare(m, kVista);
  m.WithInstaller(kPrerequisites + L"msi45\\Windows6.0-KB942288-v2-x86.msu").WithProgram(L"wusa.exe", {});
  EXPECT_EQ(Outcome(L"msi45", Mode::Interactive), L"");
  // The size and the optional are asserted, not just expected, because the lines after them index
  // and dereference them.
  ASSERT_EQ(m.started.size(), 1u);
  ASSERT_TRUE(m.started[0].start.applicationName.has_value());
  EXPECT_EQ(*m.started[0].start.applicationName, L"C:\\Windows\\system32\\Wusa.exe");
}

// This form of command has no quotes until the path contains a blank. The quotes then enclose the
// path alone and leave /Q outside; unquoted, Windows would try C:\My as the program first.
TEST(WindowsComponentCommands, AMediaFolderWithABlankIsQuotedInAPathCommand) {
  TestMachine m;
  Prepare(m, kXpSp2, kSpacedMedia);
  m.WithInstaller(L"C:\\My Media\\prerequisites\\mdac28\\mdac28.exe");
  EXPECT_EQ(Outcome(L"mdac28", Mode::Silent), L"");
  EXPECT_EQ(Starts(m), std::vector<Text>{L"\"C:\\My Media\\prerequisites\\mdac28\\mdac28.exe\" /Q"});
}

// The processor alone does not decide: a 32-bit process on x64 or Itanium gets the _x64 or _ia64
// package, while the native rows for the same processors get the plain msxml6.msi.
TEST(WindowsComponentCommands, Msxml6TakesThePackageOfTheNativeProcessorOnlyUnderWow64) {
  struct Case {
    Os system;
    const wchar_t* file;
  } cases[] = {
      {kXpSp3, L"msxml6.msi"},
      {kWin7X64, L"msxml6_x64.msi"},
      {k2003Itanium, L"msxml6_ia64.msi"},
      {k2003X64Native, L"msxml6.msi"},
      {{"2003-sp2", os::kArchitectureIa64, true}, L"msxml6.msi"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    Text package = kPrerequisites + L"msxml6\\" + c.file;
    // The same package is needed in two ways: as a file with a result for the in-process call of
    // interactive mode, and with msiexec.exe present for silent mode.
    m.WithInstaller(package).WithPackage(package, {}).WithProgram(L"msiexec.exe", {});
    EXPECT_EQ(Outcome(L"msxml6", Mode::Interactive), L"") << Describe(c.system);
    EXPECT_EQ(Outcome(L"msxml6", Mode::Silent), L"") << Describe(c.system);
    auto installs = Entries(m, "msiInstallProduct");
    // Two installations ran but only one may show up here. The silent one must appear among the
    // started processes instead, as checked below.
    ASSERT_EQ(installs.size(), 1u) << Describe(c.system);
    EXPECT_EQ(installs[0].value("package", ""), os::sim::ToUtf8(package)) << Describe(c.system);
    EXPECT_EQ(Starts(m), std::vector<Text>{L"msiexec.exe /i \"" + package + L"\" /quiet /norestart"})
        << Describe(c.system);
  }
}

// Interactive mode must not start msiexec.exe for these packages. Each is tried with result 0,
// which gives an empty outcome, and with 1603, which must come back as the message naming the
// package, not a command line.
TEST(WindowsComponentCommands, PackagesInstalledInteractivelyGoThroughTheInProcessInstallerCall) {
  struct Case {
    const wchar_t* identifier;
    Text package;
  } cases[] = {
      {L"msxml3sp4", kPrerequisites + L"msxml3sp4\\msxml3usa.msi"},
      {L"msxml6", kPrerequisites + L"msxml6\\msxml6.msi"},
      {L"wse20sp3", kPrerequisites + L"wse20sp3\\MicrosoftWSE2.0SP3Runtime.msi"},
      {L"wse30", kCommon + L"wse30\\MicrosoftWSE3.0Runtime.msi"},
  };
  for (const auto& c : cases) {
    for (std::uint32_t result : {0u, 1603u}) {
      TestMachine m;
      Prepare(m, kXpSp2);
      m.WithInstaller(c.package).WithPackage(c.package, {result, {}});
      EXPECT_EQ(Outcome(c.identifier, Mode::Interactive), result == 0 ? L"" : Unable(c.package))
          << os::sim::ToUtf8(c.identifier);
      EXPECT_TRUE(Starts(m).empty()) << os::sim::ToUtf8(c.identifier);
      auto installs = Entries(m, "msiInstallProduct");
      ASSERT_EQ(installs.size(), 1u) << os::sim::ToUtf8(c.identifier);
      const auto& entry = installs[0];
      EXPECT_EQ(entry.value("package", ""), os::sim::ToUtf8(c.package));
      // The fallback "?" differs from the expected empty text, so an entry without a command line
      // field fails instead of passing as empty.
      EXPECT_EQ(entry.value("commandLine", "?"), "");
    }
  }
}

// A name is looked for in both folders before the next name is tried: for 1036, scr56fr.exe under
// kCommon wins over scriptfr.exe under kPrerequisites. A language without its own installer, such
// as 1031, takes wscript_56_win2k.exe even if a French one lies beside it. If nothing is found,
// the last candidate is used as it stands: 1049 with only the general installer present runs
// scriptru.exe under kCommon.
TEST(WindowsComponentCommands, WindowsScriptInstallerFollowsTheUsersLanguageThenItsSecondName) {
  const Text p = kPrerequisites + L"wscript_56_win2k\\";
  const Text c = kCommon + L"wscript_56_win2k\\";
  struct Case {
    std::uint16_t language;
    std::vector<Text> files;
    Text run;
  } cases[] = {
      {1033, {p + L"wscript_56_win2k.exe"}, p + L"wscript_56_win2k.exe"},
      {1033, {c + L"wscript_56_win2k.exe"}, c + L"wscript_56_win2k.exe"},
      {1031, {p + L"wscript_56_win2k.exe", p + L"scr56fr.exe"}, p + L"wscript_56_win2k.exe"},
      {1040, {p + L"scr56it.exe"}, p + L"scr56it.exe"},
      {1036, {p + L"scr56fr.exe"}, p + L"scr56fr.exe"},
      {1043, {p + L"scr56nl.exe"}, p + L"scr56nl.exe"},
      {1049, {p + L"scr56ru.exe"}, p + L"scr56ru.exe"},
      {1036, {c + L"scr56fr.exe"}, c + L"scr56fr.exe"},
      {1036, {p + L"scriptfr.exe"}, p + L"scriptfr.exe"},
      {1040, {p + L"scriptit.exe"}, p + L"scriptit.exe"},
      {1043, {p + L"scriptnl.exe"}, p + L"scriptnl.exe"},
      {1049, {p + L"scriptru.exe"}, p + L"scriptru.exe"},
      {1036, {c + L"scr56fr.exe", p + L"scriptfr.exe"}, c + L"scr56fr.exe"},
      {1036, {c + L"scriptfr.exe"}, c + L"scriptfr.exe"},
      {1049, {p + L"wscript_56_win2k.exe"}, c + L"scriptru.exe"},
  };
  for (const auto& k : cases) {
    TestMachine m;
    Prepare(m, kWin2000);
    m.userLanguage = k.language;
    for (const auto& file : k.files) m.WithInstaller(file);
    // Registers the expected program separately from the files, since in the last row it is not
    // among them and could not start otherwise.
    m.WithProgram(k.run, {});
    EXPECT_EQ(Outcome(L"wscript_56_win2k", Mode::Interactive), L"") << k.language << " " << os::sim::ToUtf8(k.run);
    EXPECT_EQ(Starts(m), std::vector<Text>{k.run}) << k.language;
  }
}

// No installer is placed, so the command falls back to the last place searched, under kCommon, and
// the message must repeat it with its quotes and switches. msi31 on Vista and msi45 on Windows
// 2000 have no file name for the system, which leaves the bare folder in the command.
TEST(WindowsComponentCommands, AnInstallerThatCannotStartIsReportedWithTheWholeCommandLine) {
  struct Case {
    const wchar_t* identifier;
    Os system;
    std::uint16_t language;
    Mode mode;
    Text commandLine;
  } cases[] = {
      {L"msi31", kVista, 1033, Mode::Interactive, kCommon + L"msi31\\"},
      {L"msi45", kWin2000, 1033, Mode::Silent, L"\"" + kCommon + L"msi45\\\" /quiet /norestart"},
      {L"wscript_56_win2k", kWin2000, 1036, Mode::Silent, kCommon + L"wscript_56_win2k\\scriptfr.exe /Q"},
      {L"mstsc6_win2k3", k2003, 1033, Mode::Silent,
       kCommon + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe /quiet /nobackup"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    m.userLanguage = c.language;
    // The medium holds a folder msi31\, which is no installer.
    std::filesystem::create_directories(m.HostPath(kPrerequisites + L"msi31\\"));
    EXPECT_EQ(Outcome(c.identifier, c.mode), Unable(c.commandLine)) << os::sim::ToUtf8(c.identifier);
    // The failed attempt is recorded too, and its text must be the same as the one reported.
    EXPECT_EQ(Starts(m), std::vector<Text>{c.commandLine}) << os::sim::ToUtf8(c.identifier);
  }
}

// --- Outcomes ---

TEST(WindowsComponentOutcomes, EachMemberJudgesExitCodesByItsRule) {
  const Text msi31 = kPrerequisites + L"msi31\\WindowsInstaller-KB893803-v2-x86.exe";
  const Text msu = kPrerequisites + L"msi45\\Windows6.0-KB942288-v2-x86.msu";
  const Text msxml3 = kPrerequisites + L"msxml3sp4\\msxml3usa.msi";
  const Text mdac = kPrerequisites + L"mdac28\\mdac28.exe";
  const Text wscript = kPrerequisites + L"wscript_56_win2k\\wscript_56_win2k.exe";
  const Text handler = kPrerequisites + L"script_dbg\\ScriptDebuggerHandler.exe";
  const Text debugger = handler + L" /Settings " + kPrerequisites + L"script_dbg\\ScriptDebuggerHandler.ini";
  const Text mstsc = kPrerequisites + L"mstsc6\\WindowsServer2003-KB925876-v2-x86-ENU.exe";
  // A row makes one program end with a code and compares the resulting text, where an empty text
  // is success. The modes can differ: for msi31, 112 is a plain failure when interactive but a
  // full disk when silent. The rules differ more: 3010 asks for a restart under rule A, is a
  // failure for mdac28 under rule B, and is a success for the Remote Desktop client under rule C.
  // Likewise 1603 has the "unable" text only under rule A.
  struct Case {
    const wchar_t* identifier;
    Os system;
    Text installer;
    // Differs from the installer for .msu and .msi packages, where the code comes from wusa.exe or
    // msiexec.exe although the message still names the package.
    Text program;  // what the exit code comes from
    Mode mode;
    // Held unsigned but reported as a signed number: 0xC0000005 is 3221225477, and minus
    // 4294967296 that gives the -1073741819 in the expected text.
    std::uint32_t exitCode;
    Text outcome;
  } cases[] = {
      // Rule A.
      {L"msi31", kXpSp2, msi31, msi31, Mode::Interactive, 3010, kRestart},
      {L"msi31", kXpSp2, msi31, msi31, Mode::Interactive, 112, Failed(msi31, 112)},
      {L"msi31", kXpSp2, msi31, msi31, Mode::Silent, 112, kDiskFull},
      {L"msi31", kXpSp2, msi31, msi31, Mode::Silent, 1603, Unable(msi31)},
      {L"msi31", kXpSp2, msi31, msi31, Mode::Silent, 1641, Failed(msi31, 1641)},
      {L"msi45", kVista, msu, L"wusa.exe", Mode::Interactive, 1603, Unable(msu)},
      {L"msi45", kVista, msu, L"wusa.exe", Mode::Silent, 3010, kRestart},
      {L"msi45", kVista, msu, L"wusa.exe", Mode::Silent, 0xC0000005, Failed(msu, -1073741819)},
      {L"msxml3sp4", kXpSp2, msxml3, L"msiexec.exe", Mode::Silent, 1603, Unable(msxml3)},
      {L"msxml3sp4", kXpSp2, msxml3, L"msiexec.exe", Mode::Silent, 3010, kRestart},
      {L"wscript_56_win2k", kWin2000, wscript, wscript, Mode::Interactive, 1603, Unable(wscript)},
      {L"wscript_56_win2k", kWin2000, wscript, wscript, Mode::Silent, 3010, kRestart},
      // Rule A, its silent column in both modes; messages name the whole command line.
      {L"script_dbg", kXpSp2, handler, handler, Mode::Interactive, 112, kDiskFull},
      {L"script_dbg", kXpSp2, handler, handler, Mode::Interactive, 1603, Unable(debugger)},
      {L"script_dbg", kXpSp2, handler, handler, Mode::Silent, 5, Failed(debugger, 5)},
      // Rule B.
      {L"mdac28", kXpSp2, mdac, mdac, Mode::Interactive, 1602, Cancelled(mdac)},
      {L"mdac28", kXpSp2, mdac, mdac, Mode::Silent, 0x8007042B, Cancelled(mdac)},
      {L"mdac28", kXpSp2, mdac, mdac, Mode::Interactive, 3010, Failed(mdac, 3010)},
      {L"mdac28", kXpSp2, mdac, mdac, Mode::Silent, 1603, Failed(mdac, 1603)},
      {L"mdac28", kXpSp2, mdac, mdac, Mode::Silent, 112, kDiskFull},
      // Rule C.
      {L"mstsc6_win2k3", k2003, mstsc, mstsc, Mode::Interactive, 3010, L""},
      {L"mstsc6_win2k3", k2003, mstsc, mstsc, Mode::Silent, 1641, L""},
      {L"mstsc6_win2k3", k2003, mstsc, mstsc, Mode::Silent, 3011, L""},
      {L"mstsc6_win2k3", k2003, mstsc, mstsc, Mode::Interactive, 1602, Cancelled(mstsc)},
      {L"mstsc6_win2k3", k2003, mstsc, mstsc, Mode::Interactive, 1603, Failed(mstsc, 1603)},
  };
  for (const auto& c : cases) {
    TestMachine m;
    Prepare(m, c.system);
    m.WithInstaller(c.installer).WithProgram(c.program, Exiting(c.exitCode));
    EXPECT_EQ(Outcome(c.identifier, c.mode), c.outcome) << Name(c.identifier, c.mode) << " exit " << c.exitCode;
  }
}

// --- The two checks ---

TEST(SystemChecks, IisAndUacRaiseTheirTextsAndRunNothing) {
  const Text iis =
      L"Microsoft Internet Information Services (IIS) must be installed prior to installing the product.\n"
      L"Please make sure you have IIS installed.\n\nDo you want to continue with the installation?";
  const Text uac = L"You must disable User Access Control (UAC) before installing this product";
  // These two members have nothing to install, so both modes must end in an exception with a fixed
  // text. The IIS one is a warning and its text asks whether to continue; the UAC one is an
  // ordinary error.
  struct Case {
    const wchar_t* identifier;
    bool warning;
    Text text;
  } cases[] = {{L"iis_verification", true, iis}, {L"uac", false, uac}};
  for (const auto& c : cases) {
    for (Mode mode : {Mode::Interactive, Mode::Silent}) {
      TestMachine m;
      Prepare(m, kWin7);
      // Created directly instead of through Outcome, because the test needs the type of the
      // exception as well as its text.
      auto prerequisite = CreatePrerequisite(c.identifier);
      try {
        mode == Mode::Interactive ? prerequisite->Install() : prerequisite->InstallSilently();
        // Reached only if no exception was thrown; without it a member that quietly returned would
        // pass the test.
        ADD_FAILURE() << os::sim::ToUtf8(c.identifier) << " returned";
      } catch (const CDescriptiveException& e) {
        EXPECT_EQ(e.GetMessage(), c.text);
        // The warning type is caught as its base class, and catching by reference keeps the real
        // type for the cast. The comparison works both ways, so UAC fails the test if it turns
        // into a warning.
        EXPECT_EQ(dynamic_cast<const CDescriptiveWarningException*>(&e) != nullptr, c.warning)
            << os::sim::ToUtf8(c.identifier);
      }
      // The text alone would not show a process or package started before the exception, so both
      // records are checked to be empty.
      EXPECT_TRUE(Starts(m).empty()) << os::sim::ToUtf8(c.identifier);
      EXPECT_TRUE(Entries(m, "msiInstallProduct").empty()) << os::sim::ToUtf8(c.identifier);
    }
  }
}

}  // namespace
