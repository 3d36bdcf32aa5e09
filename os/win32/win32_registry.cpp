#include "os/registry.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

HKEY Root(Hive hive) {
  switch (hive) {
    case Hive::ClassesRoot: return HKEY_CLASSES_ROOT;
    case Hive::CurrentUser: return HKEY_CURRENT_USER;
    case Hive::LocalMachine: return HKEY_LOCAL_MACHINE;
    case Hive::Users: return HKEY_USERS;
    case Hive::PerformanceData: return HKEY_PERFORMANCE_DATA;
    case Hive::PerformanceText: return HKEY_PERFORMANCE_TEXT;
    case Hive::PerformanceNlsText: return HKEY_PERFORMANCE_NLSTEXT;
    case Hive::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case Hive::DynData: return HKEY_DYN_DATA;
    case Hive::CurrentUserLocalSettings: return HKEY_CURRENT_USER_LOCAL_SETTINGS;
  }
  return HKEY_LOCAL_MACHINE;
}

REGSAM ViewFlag(RegView view) {
  switch (view) {
    case RegView::Key32: return KEY_WOW64_32KEY;
    case RegView::Key64: return KEY_WOW64_64KEY;
    case RegView::Default: break;
  }
  return 0;
}

UniqueKey Open(Hive hive, const Text& subKey, REGSAM access, RegView view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(Root(hive), subKey.c_str(), 0, access | ViewFlag(view), &key) !=
      ERROR_SUCCESS) {
    return UniqueKey();
  }
  return UniqueKey(key);
}

class Win32Registry : public IRegistry {
 public:
  bool KeyExists(Hive hive, const Text& subKey, RegView view) override {
    return static_cast<bool>(Open(hive, subKey, KEY_READ, view));
  }

  bool CreateKey(Hive hive, const Text& subKey, RegView view) override {
    HKEY key = nullptr;
    const LONG rc =
        ::RegCreateKeyExW(Root(hive), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS | ViewFlag(view), nullptr, &key, nullptr);
    UniqueKey owner(key);
    return rc == ERROR_SUCCESS;
  }

  std::optional<RegValue> QueryValue(Hive hive, const Text& subKey, const Text& name,
                                     RegView view) override {
    const UniqueKey key = Open(hive, subKey, KEY_QUERY_VALUE, view);
    if (!key) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    RegValue value;
    // The value may grow between the two calls; ask again with the new size.
    do {
      value.data.resize(size);
      rc = ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, value.data.data(), &size);
    } while (rc == ERROR_MORE_DATA);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    value.type = type;
    return value;
  }

  bool SetValue(Hive hive, const Text& subKey, const Text& name, const RegValue& value,
                RegView view) override {
    const UniqueKey key = Open(hive, subKey, KEY_SET_VALUE, view);
    if (!key) return false;
    return ::RegSetValueExW(key.Get(), name.c_str(), 0, value.type, value.data.data(),
                            static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
  }

  bool DeleteValue(Hive hive, const Text& subKey, const Text& name, RegView view) override {
    const UniqueKey key = Open(hive, subKey, KEY_SET_VALUE, view);
    if (!key) return false;
    return ::RegDeleteValueW(key.Get(), name.c_str()) == ERROR_SUCCESS;
  }

  bool DeleteKey(Hive hive, const Text& subKey, RegView view) override {
    // RegDeleteKeyExW exists from XP x64 on; 32-bit XP has no other view to address.
    using RegDeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
    const REGSAM flag = ViewFlag(view);
    if (flag != 0) {
      const auto deleteKeyEx = GetSystemProc<RegDeleteKeyExFn>(L"advapi32.dll", "RegDeleteKeyExW");
      if (deleteKeyEx != nullptr) {
        return deleteKeyEx(Root(hive), subKey.c_str(), flag, 0) == ERROR_SUCCESS;
      }
    }
    return ::RegDeleteKeyW(Root(hive), subKey.c_str()) == ERROR_SUCCESS;
  }
};

}  // namespace

std::unique_ptr<IRegistry> MakeRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace os::win32
