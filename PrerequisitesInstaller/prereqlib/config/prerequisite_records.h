// The records that carry prerequisites between the configuration readers, the
// prerequisite objects, the dialog and the query library. Copied by value.
#pragma once

#include <vector>

#include "os/types.h"

// Display data of a built-in prerequisite.
struct CPrerequisiteInfo {
  os::Text DisplayName;
  os::Text Description;
};

struct CXmlOptionInfo {
  os::Text ShowWarningMessage, Hide, Message, SkipInSilentMode;
};

struct CXmlVersionInfo {
  os::Text Major, Minor, Build, ServiePack, HotFix;  // "ServiePack" as the files spell it
};

struct CXmlCommandArgumentsInfo {
  os::Text Silent, Normal;
};

struct CXmlRegKeyInfo {
  os::Text Root, Key, ValueName, Type, ExpectedValue, OperatingSystems, Condition;
};

struct CXmlInstallerInfo {
  os::Text Path, LCID, OperatingSystems, OSArch, Parameter;
  os::Text Sha256;  // the file's SHA-256 digest in hexadecimal
  // The Sha256 element is there: the file is checked, and an empty or blank element is
  // no digest, which refuses the file rather than turning the check off.
  bool Sha256Given = false;
};

struct CXmlOperatingSystemInfo {
  os::Text Name, MajorVersion, MinorVersion, BuildNumber, ServicePackMajor, ServicePackMinor, ProductType, Condition;
};

// The entries of a FixedList: only those up to the highest one written take memory
// (a record's lists are mostly empty, and a medium may define many records); an entry
// never written reads as empty.
template <typename T>
class SparseEntries {
 public:
  // The entry at `index` for writing; the caller keeps `index` below the capacity.
  T& operator[](std::size_t index) {
    if (index >= used_.size()) used_.resize(index + 1);
    return used_[index];
  }
  const T& operator[](std::size_t index) const {
    static const T kEmpty{};
    return index < used_.size() ? used_[index] : kEmpty;
  }

 private:
  std::vector<T> used_;
};

// A list of fixed capacity, filled from index 0; entries beyond the capacity are
// dropped, never written past the end.
template <typename T, std::size_t N>
struct FixedList {
  static constexpr std::size_t kCapacity = N;
  SparseEntries<T> entries;

  // The entry at `index`, or nullptr when the list holds no such entry.
  T* At(std::size_t index) { return index < N ? &entries[index] : nullptr; }
  // The entry at `index`; an empty one beyond the capacity.
  const T& operator[](std::size_t index) const {
    const SparseEntries<T>& stored = entries;
    static const T kEmpty{};
    return index < N ? stored[index] : kEmpty;
  }
};

// The complete definition of one prerequisite defined in ruvuvara.xml.
struct CXmlPrerequisiteInfo {
  CXmlOptionInfo Option;
  os::Text FilePath;
  CXmlVersionInfo Version;
  CXmlCommandArgumentsInfo CommandArguments;
  os::Text Name;
  os::Text Description;
  os::Text Message;
  os::Text URL;
  os::Text SearchMechanism;
  FixedList<os::Text, 20> Privileges;
  os::Text UpgradeCode;
  os::Text OSArch;
  os::Text VersionNT;
  FixedList<os::Text, 20> ProductCodes;
  FixedList<CXmlRegKeyInfo, 20> RegKeys;
  FixedList<CXmlInstallerInfo, 30> Installers;
  FixedList<CXmlOperatingSystemInfo, 20> SupportedOperatingSystems;
  os::Text DisplayInList;
  os::Text HideFromUser;
};
