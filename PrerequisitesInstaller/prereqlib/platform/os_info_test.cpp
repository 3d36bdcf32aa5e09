#include "prereqlib/platform/os_info.h"

#include <gtest/gtest.h>

#include "prereqlib/platform/exceptions.h"
#include "test_machine.h"

namespace {

os::OsVersion WithProductType(os::OsVersion v, std::uint8_t type) {
  v.productType = type;
  return v;
}

struct ReleaseCase {
  const char* label;
  os::OsVersion version;
  bool v50, v51, v52, v60, v60NotServer, v61Workstation, v61NotServer, xpSp3Or2003Sp2;
};

TEST(OsInfo, VersionPredicatesAcrossReleases) {
  using os::sim::WindowsRelease;
  os::OsVersion nt4;
  nt4.major = 4;
  nt4.build = 1381;
  os::OsVersion windows8;
  windows8.major = 6;
  windows8.minor = 2;
  windows8.build = 9200;

  const ReleaseCase cases[] = {
      //                                                    50     51     52     60     60NS   61W    61NS   XpSp3+
      {"nt4", nt4,                                          false, false, false, false, false, false, false, false},
      {"2000", WindowsRelease("2000"),                      true,  false, false, false, false, false, false, false},
      {"xp-sp2", WindowsRelease("xp-sp2"),                  false, true,  false, false, false, false, false, false},
      {"xp-sp3", WindowsRelease("xp-sp3"),                  false, true,  false, false, false, false, false, true},
      {"xp-x64", WindowsRelease("xp-x64"),                  false, false, true,  false, false, false, false, true},
      {"2003", WindowsRelease("2003"),                      false, false, true,  false, false, false, false, false},
      {"2003-sp2", WindowsRelease("2003-sp2"),              false, false, true,  false, false, false, false, true},
      {"vista", WindowsRelease("vista"),                    false, false, false, true,  true,  false, false, true},
      {"2008", WindowsRelease("2008"),                      false, false, false, true,  false, false, false, true},
      {"6.0 domain controller",
       WithProductType(WindowsRelease("2008"), os::kProductDomainController),
                                                            false, false, false, true,  true,  false, false, true},
      {"7", WindowsRelease("7"),                            false, false, false, false, false, true,  true,  true},
      {"7-sp1", WindowsRelease("7-sp1"),                    false, false, false, false, false, true,  true,  true},
      {"2008-r2", WindowsRelease("2008-r2"),                false, false, false, false, false, false, false, true},
      {"6.1 domain controller",
       WithProductType(WindowsRelease("2008-r2"), os::kProductDomainController),
                                                            false, false, false, false, false, false, true,  true},
      {"8", windows8,                                       false, false, false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestMachine m;
    m.WithVersion(c.version);
    EXPECT_EQ(c.v50, IsWindowsVersion50());
    EXPECT_EQ(c.v51, IsWindowsVersion51());
    EXPECT_EQ(c.v52, IsWindowsVersion52());
    EXPECT_EQ(c.v60, IsWindowsVersion60());
    EXPECT_EQ(c.v60NotServer, IsWindowsVersion60NotServer());
    EXPECT_EQ(c.v61Workstation, IsWindowsVersion61Workstation());
    EXPECT_EQ(c.v61NotServer, IsWindowsVersion61NotServer());
    EXPECT_EQ(c.xpSp3Or2003Sp2, IsXpSp3Or2003Sp2OrLater());
  }
}

TEST(OsInfo, IsWow64AnswersFromIsWow64Process) {
  struct Case {
    const char* label;
    std::uint16_t native;
    bool process64;
    bool expected;
  } const cases[] = {
      {"32-bit process on x64", os::kArchitectureAmd64, false, true},
      {"64-bit process on x64", os::kArchitectureAmd64, true, false},
      {"32-bit process on ia64", os::kArchitectureIa64, false, true},
      {"32-bit process on x86", os::kArchitectureIntel, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestMachine m;
    m.WithArchitecture(c.native, c.process64);
    EXPECT_EQ(c.expected, IsWow64());
  }
}

TEST(OsInfo, IsWow64IsFalseWithoutIsWow64Process) {
  TestMachine m;
  m.WithWindows("2000");
  m.isWow64ProcessFails = true;  // never reached: the function is missing
  bool wow64 = true;
  EXPECT_NO_THROW(wow64 = IsWow64());
  EXPECT_FALSE(wow64);
}

TEST(OsInfo, IsWow64RaisesWhenIsWow64ProcessFails) {
  TestMachine m;
  m.WithArchitecture(os::kArchitectureAmd64);
  m.isWow64ProcessFails = true;
  try {
    IsWow64();
    FAIL() << "no exception";
  } catch (const CDescriptiveException& e) {
    EXPECT_EQ(L"Unable to retrieve operating system information.", e.GetMessage());
  }
}

// The native architecture, not the one a WOW64 process is shown; GetSystemInfo stands in
// where GetNativeSystemInfo is missing.
TEST(OsInfo, NativeArchitecture) {
  struct Case {
    const char* label;
    std::uint16_t native;
    bool process64;
    bool hasGetNativeSystemInfo;
    bool x64, itanium;
  } const cases[] = {
      {"32-bit process on x64", os::kArchitectureAmd64, false, true, true, false},
      {"64-bit process on x64", os::kArchitectureAmd64, true, true, true, false},
      {"32-bit process on ia64", os::kArchitectureIa64, false, true, false, true},
      {"64-bit process on ia64", os::kArchitectureIa64, true, true, false, true},
      {"x86", os::kArchitectureIntel, false, true, false, false},
      {"no GetNativeSystemInfo, 64-bit process on x64", os::kArchitectureAmd64, true, false, true, false},
      {"no GetNativeSystemInfo, 32-bit process on x64", os::kArchitectureAmd64, false, false, false, false},
      {"no GetNativeSystemInfo, 64-bit process on ia64", os::kArchitectureIa64, true, false, false, true},
      {"no GetNativeSystemInfo, x86", os::kArchitectureIntel, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestMachine m;
    m.WithArchitecture(c.native, c.process64);
    m.hasGetNativeSystemInfo = c.hasGetNativeSystemInfo;
    EXPECT_EQ(c.x64, IsNativeX64());
    EXPECT_EQ(c.itanium, IsNativeItanium());
  }
}

}  // namespace
