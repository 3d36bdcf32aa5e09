// Generic prerequisites and the access-token area against the machine they run on:
// each answer is decided by that machine's own state (its token, registry, installed
// products and files), so the simulation and Windows must agree.
#include <gtest/gtest.h>

#include "contract_environment.h"
#include "contract_package.h"
#include "os/sim/text.h"
#include "prereqlib/generic/generic_product.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/registry_values.h"
#include "prereqlib/platform/restart_request.h"

namespace {

using os::Text;

const Text kKey = L"Software\\RuvuvaraContract\\Generic";

os::RegValue Sz(const Text& text) { return TextValue(text); }

std::vector<bool>& Restarts() {
  static std::vector<bool> restarts;
  return restarts;
}

class GenericContract : public testing::Test {
 protected:
  GenericContract()
      : env_(MakeContractEnvironment()),
        guard_(env_->Platform()),
        previousRestart_(SetRestartForResumeOperation([](bool silent) { Restarts().push_back(silent); })) {
    Restarts().clear();
  }
  ~GenericContract() override {
    SetRestartForResumeOperation(previousRestart_);
    os::Registry().DeleteKey(os::Hive::CurrentUser, kKey, os::RegView::Default);
    os::Registry().DeleteKey(os::Hive::LocalMachine, kKey, os::RegView::Default);
    os::Processes().SetEnvironmentVariable(L"RUVUVARA_CONTRACT_DIR", std::nullopt);
  }

  static CXmlPrerequisiteInfo Record(const Text& mechanism) {
    CXmlPrerequisiteInfo info;
    info.Name = L"Contract Prerequisite";
    info.SearchMechanism = mechanism;
    return info;
  }
  static bool Installed(const CXmlPrerequisiteInfo& info) { return CreateXmlPrerequisite(info)->IsInstalled(); }

  // The outcome of a silent installation: "" when it returned, else the text raised.
  static Text InstallSilently(const CXmlPrerequisiteInfo& info) {
    try {
      CreateXmlPrerequisite(info)->InstallSilently();
      return L"";
    } catch (const CDescriptiveException& e) {
      return e.GetMessage();
    }
  }

  std::unique_ptr<ContractEnvironment> env_;
  os::ScopedPlatform guard_;
  RestartForResumeOperation previousRestart_;
};

TEST_F(GenericContract, TheProcessTokenHoldsChangeNotifyAndUnknownNamesAreNoPrivileges) {
  auto& tokens = os::Tokens();
  os::TokenOpening thread = tokens.OpenThreadToken(os::kTokenQuery | os::kTokenAdjustPrivileges);
  EXPECT_FALSE(thread.token) << "the test thread impersonates no one";
  EXPECT_EQ(thread.error, os::kErrorNoToken);

  os::TokenOpening process = tokens.OpenProcessToken(os::kTokenQuery | os::kTokenAdjustPrivileges);
  ASSERT_TRUE(process.token);
  os::PrivilegeLookup changeNotify = tokens.LookupPrivilegeValue(L"SeChangeNotifyPrivilege");
  ASSERT_TRUE(changeNotify.luid);
  EXPECT_EQ(tokens.LookupPrivilegeValue(L"sechangenotifyprivilege").luid, changeNotify.luid) << "names ignore case";
  std::uint32_t error = 0;
  auto privileges = process.token->Privileges(error);
  ASSERT_TRUE(privileges);
  bool held = false;
  for (const auto& privilege : *privileges) {
    if (privilege.luid == *changeNotify.luid) held = (privilege.attributes & os::kPrivilegeEnabled) != 0;
  }
  EXPECT_TRUE(held) << "held and enabled in every process";

  os::PrivilegeLookup unknown = tokens.LookupPrivilegeValue(L"SeRuvuvaraContractPrivilege");
  EXPECT_FALSE(unknown.luid);
  EXPECT_EQ(unknown.error, os::kErrorNoSuchPrivilege);
}

TEST_F(GenericContract, ThePrivilegeMechanismAsksTheProcessToken) {
  struct Case {
    const wchar_t* privilege;
    bool present;
    std::string output;
  } cases[] = {
      {L"SeChangeNotifyPrivilege", true, ""},
      {L"SeRuvuvaraContractPrivilege", true, "LookupPrivilegeValue error: 1313\n"},
  };
  for (const auto& c : cases) {
    CXmlPrerequisiteInfo info = Record(L"PRIVILAGECHECK");
    info.Privileges.entries[0] = c.privilege;
    testing::internal::CaptureStdout();
    bool present = Installed(info);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << os::sim::ToUtf8(c.privilege);
    EXPECT_EQ(present, c.present) << os::sim::ToUtf8(c.privilege);
  }
}

TEST_F(GenericContract, TheRegistryMechanismReadsTextsFromTheNamedHiveAndNumbersFromLocalMachine) {
  ASSERT_TRUE(os::Registry().CreateKey(os::Hive::CurrentUser, kKey, os::RegView::Default));
  ASSERT_TRUE(os::Registry().SetValue(os::Hive::CurrentUser, kKey, L"Version", Sz(L"4.0.30319"), os::RegView::Default));
  ASSERT_TRUE(os::Registry().CreateKey(os::Hive::LocalMachine, kKey, os::RegView::Default));
  ASSERT_TRUE(os::Registry().SetValue(os::Hive::LocalMachine, kKey, L"Level", {os::kRegDword, {10, 0, 0, 0}},
                                      os::RegView::Default));
  struct Case {
    CXmlRegKeyInfo entry;
    bool present;
  } cases[] = {
      {{L"HKEY_CURRENT_USER", kKey, L"Version", L"REG_SZ", L"4.0.30000", L"", L"GEQ"}, true},
      {{L"HKEY_CURRENT_USER", kKey, L"Version", L"REG_SZ", L"4.0.40000", L"", L"GEQ"}, false},
      {{L"HKEY_LOCAL_MACHINE", kKey, L"Version", L"REG_SZ", L"4.0", L"", L"GEQ"}, false},
      {{L"HKEY_CURRENT_CONFIG", kKey, L"Version", L"REG_SZ", L"4.0", L"", L"GEQ"}, false},
      {{L"HKEY_DYN_DATA", kKey, L"Version", L"REG_SZ", L"4.0", L"", L"GEQ"}, false},
      {{L"HKEY_CURRENT_USER", kKey, L"Level", L"REG_DWORD", L"10", L"", L"EQU"}, true},
      {{L"HKEY_CURRENT_USER", kKey, L"Version", L"REG_DWORD", L"", L"", L""}, false},
      {{L"HKEY_CURRENT_USER", kKey, L"", L"KEY", L"", L"", L""}, true},
  };
  for (const auto& c : cases) {
    CXmlPrerequisiteInfo info = Record(L"REGISTRYCHECK");
    info.RegKeys.entries[0] = c.entry;
    EXPECT_EQ(Installed(info), c.present) << os::sim::ToUtf8(c.entry.Root + L" " + c.entry.Type + L" " + c.entry.ValueName);
  }
}

TEST_F(GenericContract, TheFileVersionMechanismReadsTheVersionedDllThroughAnEnvironmentName) {
  Text dll = env_->InstalledVersionedDll();
  Text folder = dll.substr(0, dll.rfind(L'\\'));
  ASSERT_TRUE(os::Processes().SetEnvironmentVariable(L"RUVUVARA_CONTRACT_DIR", folder));
  CXmlPrerequisiteInfo info = Record(L"FILEVERSIONCHECK");
  info.FilePath = L"%RUVUVARA_CONTRACT_DIR%\\versioned.dll";
  info.Version = {L"1", L"2", L"3", L"", L"4"};
  EXPECT_FALSE(Installed(info)) << "not installed yet";

  std::uint32_t exitCode = 1;
  RunMsiexecQuiet(env_->ContractPackage(), true, exitCode);
  ASSERT_EQ(exitCode, 0u);
  EXPECT_TRUE(Installed(info));
  info.Version.HotFix = L"5";
  EXPECT_FALSE(Installed(info));
  info.Version = {L"1", L"10", L"", L"", L""};
  EXPECT_FALSE(Installed(info)) << "2 is below 10";
  RunProcess(L"msiexec.exe /x " + Text(kContractProductCode) + L" /qn", true, exitCode, false);
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(GenericContract, AnMsiInstallerEntryInstallsThePackageThatTheProductAndUpgradeCodesThenFind) {
  CXmlPrerequisiteInfo byProduct = Record(L"PRODUCTCODECHECK");
  byProduct.ProductCodes.entries[0] = L"{00000000-1111-2222-3333-444444444444}";
  byProduct.ProductCodes.entries[1] = kContractProductCode;
  CXmlPrerequisiteInfo byUpgrade = Record(L"UPGRADECODECHECK");
  byUpgrade.UpgradeCode = kContractUpgradeCode;
  byUpgrade.Version = {L"1", L"2", L"3", L"", L""};
  ASSERT_FALSE(Installed(byProduct));
  ASSERT_FALSE(Installed(byUpgrade));

  byProduct.Installers.entries[0].Path = env_->ContractPackage();
  byProduct.Installers.entries[0].Parameter = L"/qn";
  EXPECT_EQ(InstallSilently(byProduct), L"");
  EXPECT_TRUE(Installed(byProduct));
  EXPECT_TRUE(Installed(byUpgrade));
  byUpgrade.Version.Build = L"4";
  EXPECT_FALSE(Installed(byUpgrade)) << "1.2.3 is below 1.2.4";
  byUpgrade.Version = {L"1", L"10", L"", L"", L""};
  EXPECT_FALSE(Installed(byUpgrade)) << "2 is below 10";

  std::uint32_t exitCode = 1;
  RunProcess(L"msiexec.exe /x " + Text(kContractProductCode) + L" /qn", true, exitCode, false);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(Installed(byProduct));
}

TEST_F(GenericContract, AnExeInstallerRunsInItsFolderAndItsRestartCodeAsksForTheRestart) {
  Text dir = env_->NewScratchFolder();
  ASSERT_TRUE(os::Files().CreateDirectory(dir + L"Program Dir"));
  env_->PlaceRecorder(dir + L"Program Dir\\recorder.exe", 3010);
  ASSERT_TRUE(os::Processes().SetEnvironmentVariable(L"RUVUVARA_CONTRACT_DIR", dir + L"Program Dir"));
  Text record = dir + L"record.txt";
  CXmlPrerequisiteInfo info = Record(L"PRODUCTCODECHECK");
  info.Installers.entries[0].Path = L"%RUVUVARA_CONTRACT_DIR%\\recorder.exe";
  info.Installers.entries[0].Parameter = L"\"" + record + L"\" 3010";

  EXPECT_EQ(InstallSilently(info), L"");
  RecordedStart seen = env_->Recorded(record);
  EXPECT_EQ(seen.commandLine, L"\"" + dir + L"Program Dir\\recorder.exe\" \"" + record + L"\" 3010");
  EXPECT_EQ(seen.workingFolder, dir + L"Program Dir");
  EXPECT_EQ(Restarts(), (std::vector<bool>{true}));
}

TEST_F(GenericContract, ABatchInstallerInAFolderWithBlanksRunsToItsEndThroughCmd) {
  Text dir = env_->NewScratchFolder();
  ASSERT_TRUE(os::Files().CreateDirectory(dir + L"Batch Dir"));
  env_->PlaceRecorder(dir + L"Batch Dir\\recorder.exe", 7);
  {
    auto file = os::Files().OpenForAppend(dir + L"Batch Dir\\run.bat");
    ASSERT_TRUE(file);
    std::string script = "@\"%~dp0recorder.exe\" %*\r\n";
    ASSERT_TRUE(file->Append({script.begin(), script.end()}));
  }
  // The simulation runs no batch files: its cmd.exe ends as the batch file would.
  Text cmd = os::Files().GetSystemDirectory() + L"\\cmd.exe";
  if (!FileExists(cmd)) env_->PlaceRecorder(cmd, 7);
  ASSERT_TRUE(os::Processes().SetEnvironmentVariable(L"RUVUVARA_CONTRACT_DIR", dir + L"Batch Dir"));
  Text record = dir + L"record.txt";
  CXmlPrerequisiteInfo info = Record(L"PRODUCTCODECHECK");
  info.Installers.entries[0].Path = L"%RUVUVARA_CONTRACT_DIR%\\run.bat";
  info.Installers.entries[0].Parameter = L"\"" + record + L"\" 7";

  EXPECT_EQ(InstallSilently(info), L"Unable to install \"" + dir + L"Batch Dir\\run.bat\" \"" + record +
                                       L"\" 7. Exit code: 7.\nDo you want to continue?");
  EXPECT_NE(env_->Recorded(record).commandLine.find(L"\"" + record + L"\" 7"), Text::npos);
}

}  // namespace
