#include "prereqlib/config/product_settings.h"

#include <gtest/gtest.h>

#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

class ProductSettings : public testing::Test {
 protected:
  ProductSettings() { m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe"); }
  TestMachine m;
};

TEST_F(ProductSettings, PathsAreJoinedToTheSetupDirectoryAndSleepTimeDefaultsToZero) {
  m.WithFile(L"C:\\Media\\ruvuvara.ini",
             "[Product]\nInstallationPath=Product.msi\nPrerequisiteRelativePath=prerequisites\\\n"
             "CommonFolderRelativePath=\nDisplayName=My Product\n");
  const os::Text ini = L"C:\\Media\\ruvuvara.ini";
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {setting::kInstallationPath, L"C:\\Media\\Product.msi"},
      {setting::kPrerequisiteRelativePath, L"C:\\Media\\prerequisites\\"},
      {setting::kCommonFolderRelativePath, L"C:\\Media\\"},
      {setting::kDisplayName, L"My Product"},
      {setting::kSleepTime, L"0"},
      {setting::kSystemRestorePointRequired, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadIniSetting(ini, c.key), c.value) << c.key;

  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nInstallationPath=\n");
  EXPECT_EQ(ReadIniSetting(ini, setting::kInstallationPath), L"") << "no installer named";
  EXPECT_THROW(ReadIniSetting(L"C:\\Media\\none.ini", setting::kSleepTime), CDescriptiveException);
}

TEST_F(ProductSettings, XmlSleepTimeIsZeroWhenEmptyAndEmptyWhenTheFileIsBroken) {
  const os::Text xml = L"C:\\Media\\ruvuvara.xml";
  struct Case {
    const char* content;
    const wchar_t* sleepTime;
    const wchar_t* prerequisites;
  } cases[] = {
      {"<Prerequisites><Product><SleepTime>300</SleepTime></Product></Prerequisites>", L"300", L"C:\\Media\\"},
      {"<Prerequisites><Product><SleepTime/></Product></Prerequisites>", L"0", L"C:\\Media\\"},
      {"<Prerequisites><Product/></Prerequisites>", L"0", L"C:\\Media\\"},
      {"<Prerequisites><Product>", L"", L"C:\\Media\\"},
  };
  for (const auto& c : cases) {
    m.WithFile(xml, c.content);
    EXPECT_EQ(ReadXmlSetting(xml, setting::kSleepTime), c.sleepTime) << c.content;
    EXPECT_EQ(ReadXmlSetting(xml, setting::kPrerequisiteRelativePath), c.prerequisites) << c.content;
  }
}

TEST_F(ProductSettings, TheXmlFileDecidesEverySettingItCanHold) {
  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nDisplayName=From ini\nSleepTime=5\n");
  EXPECT_EQ(ReadProductSetting(setting::kDisplayName), L"From ini");
  m.WithFile(L"C:\\Media\\ruvuvara.xml", "<Prerequisites><Product><SleepTime>7</SleepTime></Product></Prerequisites>");
  EXPECT_EQ(ReadProductSetting(setting::kDisplayName), L"") << "absent in the xml file, still the xml value";
  EXPECT_EQ(ReadProductSetting(setting::kSleepTime), L"7");
  EXPECT_TRUE(IsTrueSetting(L"true"));

  // Restart settings exist only in the xml form.
  m.Files().DeleteFile(L"C:\\Media\\ruvuvara.xml");
  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nRestartBeforeInstall=true\nRestartDialogMessage=hi\n");
  EXPECT_EQ(ReadProductSetting(setting::kRestartBeforeInstall), L"");
  EXPECT_EQ(ReadProductSetting(setting::kRestartDialogMessage), L"");
  EXPECT_FALSE(IsTrueSetting(L"True"));
}

TEST_F(ProductSettings, InstallerTimeoutMinutesIsReadFromEitherForm) {
  m.WithFile(L"C:\\Media\\ruvuvara.ini", "[Product]\nInstallerTimeoutMinutes=45\n");
  EXPECT_EQ(ReadProductSetting(setting::kInstallerTimeoutMinutes), L"45");
  m.WithFile(L"C:\\Media\\ruvuvara.xml",
             "<Prerequisites><Product><InstallerTimeoutMinutes>90</InstallerTimeoutMinutes></Product></Prerequisites>");
  EXPECT_EQ(ReadProductSetting(setting::kInstallerTimeoutMinutes), L"90");
}

TEST(InstallerTimeoutMinutes, DecimalDigitsAreMinutesAndAnythingElseIsNoLimit) {
  struct Case {
    const wchar_t* text;
    std::uint32_t minutes;
  } cases[] = {
      {L"", 0},       {L"0", 0},          {L"30", 30},       {L" 30 ", 30},         {L"-5", 0},
      {L"30m", 0},    {L"1.5", 0},        {L"71582", 71582}, {L"71583", 71582},     {L"99999999999999999999", 71582},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallerTimeoutMinutesValue(c.text), c.minutes) << c.text;
}

TEST(RestorePointPolicy, OnlyExactlyFalseLimitsCheckpointing) {
  EXPECT_EQ(LimitSystemRestoreCheckpointingValue(L""), std::nullopt);
  EXPECT_EQ(LimitSystemRestoreCheckpointingValue(L"false"), 1u);
  EXPECT_EQ(LimitSystemRestoreCheckpointingValue(L"False"), 0u);
  EXPECT_EQ(LimitSystemRestoreCheckpointingValue(L"true"), 0u);
}

}  // namespace
