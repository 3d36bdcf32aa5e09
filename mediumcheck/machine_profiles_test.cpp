/*
 * Checks the built-in machine profiles by turning each profile's JSON into a simulated machine
 * with MachineFromJson and asking it for its version, registry, folders and environment. One test
 * also reads setup's manifest from the source tree, because the version a machine reports has to
 * agree with what that manifest declares. The last test builds no machine: it covers choosing
 * profiles by id and the text of the refusal.
 */
#include "machine_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "os/sim/profile.h"
#include "os/sim/text.h"
#include "prereqlib/platform/registry_values.h"

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The built-in machines give Windows 8.1 and later the version a program sees whose
// manifest names no system newer than Windows 8. Setup.exe's manifest decides that.
TEST(BuiltInMachines, NewerSystemsTellSetupWhatItsManifestLetsThemTell) {
  std::ifstream in(RUVUVARA_SOURCE_DIR "/PrerequisitesInstaller/setup/resources/setup.manifest");
  ASSERT_TRUE(in);
  // Lowering the whole manifest lets the lower-case GUIDs below match however the file spells
  // them. The supportedos check guards the test itself: in an empty or wrong file the GUIDs would
  // be absent too, and the test would prove nothing.
  const std::string manifest = Lowered({std::istreambuf_iterator<char>(in), {}});
  EXPECT_NE(manifest.find("supportedos"), std::string::npos);
  for (const char* newer : {"{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // Windows 8.1
                            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // Windows 10 and 11
    EXPECT_EQ(manifest.find(newer), std::string::npos)
        << "Setup.exe declares " << newer << ": the built-in machines of that system must give its real version";
  }
  for (const auto& machine : BuiltInMachines()) {
    SCOPED_TRACE(machine.id);
    auto m = os::sim::MachineFromJson(machine.profile, ".");
    // The group text picks the machines held to 6.2.9200. The others have been parsed by now, so a
    // profile that cannot be read still shows up here.
    const bool newer = machine.group.find("6.2") != std::string::npos;
    if (!newer) continue;
    EXPECT_EQ(m->version.major, 6u);
    EXPECT_EQ(m->version.minor, 2u);
    EXPECT_EQ(m->version.build, 9200u);
  }
}

TEST(BuiltInMachines, EachIsAFreshWindowsRunningSetupElevated) {
  for (const auto& machine : BuiltInMachines()) {
    SCOPED_TRACE(machine.id);
    auto m = os::sim::MachineFromJson(machine.profile, ".");
    const auto& privileges = m->tokenPrivileges;
    EXPECT_NE(std::find(privileges.begin(), privileges.end(), L"SeDebugPrivilege"), privileges.end());
    EXPECT_TRUE(m->Registry().KeyExists(os::Hive::CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                        os::RegView::Default));
    // Sysnative from Vista on; Server 2003 x64 ships without it.
    EXPECT_EQ(m->hasSysnative, m->version.major >= 6);
    const os::Text programFiles = m->Processes().GetEnvironmentVariable(L"ProgramFiles").value_or(L"");
    auto attributes = m->Files().GetAttributes(programFiles).attributes;
    EXPECT_TRUE(attributes && (*attributes & os::kAttributeDirectory)) << os::sim::ToUtf8(programFiles);
    // The temp path ends in a backslash and the TEMP variable does not, so the comparison adds
    // one.
    auto temp = m->Files().GetTempPath(260).first;
    EXPECT_EQ(m->Processes().GetEnvironmentVariable(L"TEMP").value_or(L"") + L"\\", temp);
    // The comparison is exact-case: before version 6 the folder is spelled in capitals.
    EXPECT_EQ(m->Files().GetWindowsDirectory(), m->version.major >= 6 ? L"C:\\Windows" : L"C:\\WINDOWS");
  }
}

// The Windows version in the registry, as a fresh system keeps it, in each view that a
// program of its own kind reads.
TEST(BuiltInMachines, KeepTheirRealVersionInTheRegistry) {
  const os::Text kKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // CurrentVersion alone does not tell 8.1 from 10, as both keep 6.3 there; the build number does,
  // 9600 against 19045.
  const struct {
    const char* id;
    const wchar_t* version;
    const wchar_t* build;
    const wchar_t* servicePack;  // empty: no CSDVersion
  } cases[] = {
      {"xp-sp3-x86", L"5.1", L"2600", L"Service Pack 3"}, {"7-sp1-x64", L"6.1", L"7601", L"Service Pack 1"},
      {"2008-r2-x64", L"6.1", L"7601", L"Service Pack 1"}, {"8.1-x64", L"6.3", L"9600", L""},
      {"10-x64", L"6.3", L"19045", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The list is held in a local, so that begin, end and the found iterator belong to one
    // container that outlives them.
    const auto machines = BuiltInMachines();
    auto found = std::find_if(machines.begin(), machines.end(), [&](const auto& m) { return m.id == c.id; });
    // An ASSERT, not an EXPECT: the iterator is dereferenced next.
    ASSERT_NE(found, machines.end());
    auto m = os::sim::MachineFromJson(found->profile, ".");
    for (os::RegView view : {os::RegView::Key32, os::RegView::Key64}) {
      auto text = [&](const wchar_t* name) {
        auto value = m->Registry().QueryValue(os::Hive::LocalMachine, kKey, name, view);
        // A missing value reads as "(none)", which keeps an absent CSDVersion apart from one that
        // is present but empty.
        return value ? TextOf(*value) : os::Text(L"(none)");
      };
      EXPECT_EQ(text(L"CurrentVersion"), c.version);
      EXPECT_EQ(text(L"CurrentBuildNumber"), c.build);
      EXPECT_EQ(text(L"CSDVersion"), *c.servicePack ? os::Text(c.servicePack) : os::Text(L"(none)"));
    }
  }
}

}  // namespace

namespace {

std::vector<std::string> Ids(const std::vector<MachineProfile>& machines) {
  std::vector<std::string> ids;
  for (const auto& machine : machines) ids.push_back(machine.id);
  return ids;
}

// --machines: the chosen machines in the built-in order, each once; an unknown id is
// refused with the ids there are.
TEST(BuiltInMachines, ChosenByIdInTheirOrderAndAnUnknownIdNamesTheKnownOnes) {
  // The request names 7-sp1-x64 twice and before xp-sp3-x86; the answer holds it once and after.
  EXPECT_EQ(Ids(ChosenMachines("7-sp1-x64,xp-sp3-x86,7-sp1-x64")), (std::vector<std::string>{"xp-sp3-x86", "7-sp1-x64"}));
  // A mere prefix of an id, a trailing comma, an empty list and an id in the wrong case must all
  // be refused.
  for (const char* bad : {"7-sp1", "xp-sp3-x86,", "", "XP-SP3-X86"}) {
    SCOPED_TRACE(bad);
    try {
      ChosenMachines(bad);
      // Reached when nothing was thrown; without it an accepted id would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("xp-sp3-x86, 2003-sp2-x64, vista-sp2-x86"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
