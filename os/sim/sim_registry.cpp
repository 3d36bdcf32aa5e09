#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

// A key path as Windows reads it: empty parts (doubled or trailing backslashes) are
// skipped.
Text WithoutEmptyParts(const Text& key) {
  Text path;
  for (wchar_t c : key) {
    if (c == L'\\' && (path.empty() || path.back() == L'\\')) continue;
    path += c;
  }
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// Windows refuses a sub-key that begins with a backslash, except under
// HKEY_CLASSES_ROOT.
bool RefusedKeyPath(Hive hive, const Text& subKey) {
  return hive != Hive::ClassesRoot && !subKey.empty() && subKey.front() == L'\\';
}

// A value in the journal, written as a machine profile writes it: numbers for DWORD and
// QWORD, the text for REG_SZ and REG_EXPAND_SZ, the entries for REG_MULTI_SZ, and the
// bytes for anything else (the type then as its number unless it is REG_BINARY).
nlohmann::json ValueJson(const RegValue& value) {
  auto texts = [&] {
    std::vector<std::string> entries(1);
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
      wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
      if (c == L'\0') {
        entries.emplace_back();
      } else {
        entries.back() += ToUtf8(Text(1, c));
      }
    }
    while (!entries.empty() && entries.back().empty()) entries.pop_back();
    return entries;
  };
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value.data.size() && i < 8; ++i) number |= std::uint64_t(value.data[i]) << (8 * i);
  switch (value.type) {
    case kRegDword:
      if (value.data.size() == 4) return {{"type", "dword"}, {"data", number}};
      break;
    case kRegQword:
      if (value.data.size() == 8) return {{"type", "qword"}, {"data", number}};
      break;
    case kRegSz:
    case kRegExpandSz: {
      auto entries = texts();
      return {{"type", value.type == kRegSz ? "sz" : "expand_sz"}, {"data", entries.empty() ? "" : entries.front()}};
    }
    case kRegMultiSz:
      return {{"type", "multi_sz"}, {"data", texts()}};
    case kRegBinary:
      return {{"type", "binary"}, {"data", value.data}};
  }
  return {{"type", value.type}, {"data", value.data}};
}

}  // namespace

std::string HiveName(Hive hive) {
  switch (hive) {
    case Hive::ClassesRoot: return "HKCR";
    case Hive::CurrentUser: return "HKCU";
    case Hive::LocalMachine: return "HKLM";
    case Hive::Users: return "HKU";
    case Hive::PerformanceData: return "HKPD";
    case Hive::PerformanceText: return "HKPT";
    case Hive::PerformanceNlsText: return "HKPN";
    case Hive::CurrentConfig: return "HKCC";
    case Hive::DynData: return "HKDD";
    case Hive::CurrentUserLocalSettings: return "HKCULS";
  }
  return "?";
}

// Keys under HKLM\SOFTWARE that 64-bit Windows 7 shares between the 32-bit and the
// 64-bit view (docs/machine-profile.md names the source): both views, and the
// Wow6432Node path, reach the one key.
constexpr const wchar_t* kSharedSoftwareKeys[] = {
    L"policies",
    L"microsoft\\windows\\currentversion\\policies",
    L"microsoft\\windows\\currentversion\\app paths",
    L"microsoft\\windows\\currentversion\\setup",
    L"microsoft\\windows nt\\currentversion\\profilelist",
    L"microsoft\\windows nt\\currentversion\\time zones",
};

bool StartsWithKey(const Text& lowerPath, const Text& key) {
  return lowerPath.rfind(key, 0) == 0 && (lowerPath.size() == key.size() || lowerPath[key.size()] == L'\\');
}

bool IsSharedSoftwareKey(const Text& lowerBelowSoftware) {
  for (const wchar_t* shared : kSharedSoftwareKeys) {
    if (StartsWithKey(lowerBelowSoftware, shared)) return true;
  }
  return false;
}

Text PhysicalKeyPath(const Machine& machine, Hive hive, const Text& subKey, RegView view) {
  Text path = WithoutEmptyParts(subKey);
  bool os64 = machine.nativeArchitecture != kArchitectureIntel;
  if (!os64 || hive != Hive::LocalMachine) return path;
  const Text kSoftware = L"software\\", kWow = L"software\\wow6432node";
  Text lower = Lower(path);
  if (StartsWithKey(lower, kWow)) {
    // The 32-bit tree named directly: a shared key in it is the one shared key.
    if (lower.size() > kWow.size() && IsSharedSoftwareKey(lower.substr(kWow.size() + 1))) {
      path.erase(8, kWow.size() - 8);
    }
    return path;
  }
  bool view32 = view == RegView::Key32 || (view == RegView::Default && machine.IsWow64());
  bool underSoftware = lower == L"software" || lower.rfind(kSoftware, 0) == 0;
  if (!view32 || !underSoftware) return path;
  if (lower.size() > kSoftware.size() && IsSharedSoftwareKey(lower.substr(kSoftware.size()))) return path;
  // 32-bit programs on 64-bit Windows see HKLM\SOFTWARE\Wow6432Node as HKLM\SOFTWARE.
  return path.substr(0, 8) + L"\\Wow6432Node" + path.substr(8);
}

RegistryKey* Machine::SimRegistry::Find(Hive hive, const Text& subKey, RegView view) {
  if (RefusedKeyPath(hive, subKey)) return nullptr;
  Text path = Lower(PhysicalKeyPath(m_, hive, subKey, view));
  if (path.empty()) {
    // The hive's root always exists.
    return &m_.registry[{hive, path}];
  }
  auto found = m_.registry.find({hive, path});
  return found == m_.registry.end() ? nullptr : &found->second;
}

bool Machine::SimRegistry::KeyExists(Hive hive, const Text& subKey, RegView view) {
  return Find(hive, subKey, view) != nullptr;
}

bool Machine::SimRegistry::CreateKey(Hive hive, const Text& subKey, RegView view) {
  if (RefusedKeyPath(hive, subKey)) return false;
  Text path = PhysicalKeyPath(m_, hive, subKey, view);
  if (m_.readOnlyKeys.count({hive, Lower(path)})) return false;
  std::size_t end = 0;
  while (end != Text::npos) {
    end = path.find(L'\\', end + 1);
    Text prefix = path.substr(0, end);
    auto& key = m_.registry[{hive, Lower(prefix)}];
    if (key.name.empty()) key.name = prefix.substr(prefix.rfind(L'\\') + 1);
  }
  return true;
}

std::optional<RegValue> Machine::SimRegistry::QueryValue(Hive hive, const Text& subKey, const Text& name,
                                                         RegView view) {
  RegistryKey* key = Find(hive, subKey, view);
  if (key == nullptr) return std::nullopt;
  auto value = key->values.find(Lower(name));
  if (value == key->values.end()) return std::nullopt;
  return value->second.second;
}

bool Machine::SimRegistry::SetValue(Hive hive, const Text& subKey, const Text& name, const RegValue& value,
                                    RegView view) {
  RegistryKey* key = Find(hive, subKey, view);
  if (key == nullptr || m_.readOnlyKeys.count({hive, Lower(PhysicalKeyPath(m_, hive, subKey, view))})) return false;
  key->values[Lower(name)] = {name, value};
  m_.Record({{"event", "registrySet"},
             {"hive", HiveName(hive)},
             {"key", ToUtf8(PhysicalKeyPath(m_, hive, subKey, view))},
             {"name", ToUtf8(name)},
             {"value", ValueJson(value)}});
  return true;
}

bool Machine::SimRegistry::DeleteValue(Hive hive, const Text& subKey, const Text& name, RegView view) {
  RegistryKey* key = Find(hive, subKey, view);
  if (key == nullptr || key->values.erase(Lower(name)) == 0) return false;
  m_.Record({{"event", "registryDeleteValue"},
             {"hive", HiveName(hive)},
             {"key", ToUtf8(PhysicalKeyPath(m_, hive, subKey, view))},
             {"name", ToUtf8(name)}});
  return true;
}

bool Machine::SimRegistry::DeleteKey(Hive hive, const Text& subKey, RegView view) {
  if (RefusedKeyPath(hive, subKey)) return false;
  Text path = Lower(PhysicalKeyPath(m_, hive, subKey, view));
  auto found = m_.registry.find({hive, path});
  if (path.empty() || found == m_.registry.end()) return false;
  auto child = m_.registry.lower_bound({hive, path + L"\\"});
  if (child != m_.registry.end() && child->first.first == hive &&
      child->first.second.rfind(path + L"\\", 0) == 0) {
    return false;  // it has sub-keys
  }
  m_.registry.erase(found);
  m_.Record({{"event", "registryDeleteKey"}, {"hive", HiveName(hive)}, {"key", ToUtf8(path)}});
  return true;
}

}  // namespace os::sim
