// Value types shared by every area of the operating-system port. They mirror the Win32
// records the system relies on, in plain C++ types, so nothing above os/ needs a
// Windows header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

using Text = std::wstring;

// The predefined keys. The four first are the ones the system writes; the others are
// only ever named by configuration data (registry checks) and are read like any hive.
enum class Hive {
  ClassesRoot,
  CurrentUser,
  LocalMachine,
  Users,
  PerformanceData,
  PerformanceText,
  PerformanceNlsText,
  CurrentConfig,
  DynData,
  CurrentUserLocalSettings,
};

// Which registry view a call addresses. Default is what the calling process sees
// without KEY_WOW64_* flags (redirected under WOW64).
enum class RegView { Default, Key32, Key64 };

enum RegType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
  kRegQword = 11,
};

struct RegValue {
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;  // raw bytes as the registry holds them
};

// Last-error codes the logic looks at.
enum ErrorCode : std::uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidParameter = 87,
  kErrorInvalidName = 123,
  kErrorBadExeFormat = 193,
  kErrorDirectory = 267,
  kErrorMoreData = 234,
  kErrorNoMoreItems = 259,
  kErrorUnknownProduct = 1605,
  kErrorInstallPackageOpenFailed = 1619,
};

enum FileAttribute : std::uint32_t {
  kAttributeReadOnly = 0x1,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
  kAttributeReparsePoint = 0x400,
  kAttributeNormal = 0x80,
};

enum DriveType : std::uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

enum Architecture : std::uint16_t {
  kArchitectureIntel = 0,
  kArchitectureIa64 = 6,
  kArchitectureAmd64 = 9,
};

enum ProductType : std::uint8_t {
  kProductWorkstation = 1,
  kProductDomainController = 2,
  kProductServer = 3,
};

struct SystemTime {
  std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
  std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The extended version record (OSVERSIONINFOEXW).
struct OsVersion {
  std::uint32_t major = 0, minor = 0, build = 0, platformId = 2;
  Text servicePack;  // "Service Pack 3" or empty
  std::uint16_t servicePackMajor = 0, servicePackMinor = 0, suiteMask = 0;
  std::uint8_t productType = kProductWorkstation;
};

// VerifyVersionInfoW: which fields to test, each with its own comparison.
enum class VersionField { Major, Minor, Build, ServicePackMajor, ServicePackMinor, ProductType };
enum class VersionCompare { Equal = 1, Greater = 2, GreaterEqual = 3, Less = 4, LessEqual = 5 };
struct VersionTest {
  VersionField field;
  VersionCompare compare;
  std::uint32_t value;
};

}  // namespace os
