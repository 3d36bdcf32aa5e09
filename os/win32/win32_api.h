// Windows headers and small helpers shared by the files of os/win32 (internal).
#pragma once

#include <windows.h>
#include <wincrypt.h>
#include <commctrl.h>
#include <msi.h>
#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

// The UNICODE build maps these names to their W functions as macros, which would rename
// the port's methods of the same names; the W functions are called by their full names.
#undef CopyFile
#undef MoveFile
#undef DeleteFile
#undef CreateDirectory
#undef RemoveDirectory
#undef GetTempPath
#undef GetSystemDirectory
#undef GetWindowsDirectory
#undef GetModuleFileName
#undef GetDriveType
#undef GetCommandLine
#undef GetEnvironmentStrings
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef OutputDebugString
#undef MessageBox
#undef LoadString
#undef LookupPrivilegeValue

namespace os::win32 {

// Owns one handle and closes it with Traits::Close; move-only.
template <typename Traits>
class Unique {
 public:
  using Value = typename Traits::Value;

  Unique() = default;
  explicit Unique(Value value) : value_(value) {}
  ~Unique() { Reset(); }
  Unique(Unique&& other) noexcept : value_(other.Release()) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      Reset();
      value_ = other.Release();
    }
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  Value Get() const { return value_; }
  explicit operator bool() const { return Traits::IsValid(value_); }
  Value Release() {
    Value value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  void Reset() {
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = Traits::Invalid();
  }

 private:
  Value value_ = Traits::Invalid();
};

// Kernel objects: processes, threads, files, semaphores. Both null and
// INVALID_HANDLE_VALUE mean "none", since creating functions differ in which they return.
struct KernelHandleTraits {
  using Value = HANDLE;
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};

struct FindHandleTraits {
  using Value = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::FindClose(h); }
};

struct RegKeyTraits {
  using Value = HKEY;
  static HKEY Invalid() { return nullptr; }
  static bool IsValid(HKEY k) { return k != nullptr; }
  static void Close(HKEY k) { ::RegCloseKey(k); }
};

struct LibraryTraits {
  using Value = HMODULE;
  static HMODULE Invalid() { return nullptr; }
  static bool IsValid(HMODULE m) { return m != nullptr; }
  static void Close(HMODULE m) { ::FreeLibrary(m); }
};

using UniqueHandle = Unique<KernelHandleTraits>;
using UniqueFind = Unique<FindHandleTraits>;
using UniqueKey = Unique<RegKeyTraits>;
using UniqueLibrary = Unique<LibraryTraits>;

// A function of a loaded module, or null when the module or function is missing. Used
// for functions that older Windows releases lack, so that the program still starts there.
template <typename Function>
Function GetProc(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

template <typename Function>
Function GetKernel32Proc(const char* name) {
  return GetProc<Function>(::GetModuleHandleW(L"kernel32.dll"), name);
}

// Calls `fill(buffer, size)` for functions that return the length written, or the size
// needed when the buffer is too small, and grows the buffer until the text fits.
template <typename Fill>
std::wstring GrowingText(Fill fill) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const auto size = static_cast<UINT>(buffer.size());
    const UINT length = fill(buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

inline std::wstring SystemDirectory() {
  return GrowingText(
      [](wchar_t* buffer, UINT size) { return ::GetSystemDirectoryW(buffer, size); });
}

// The full path of a library in the system folder; empty when the folder is unknown.
inline std::wstring SystemLibraryPath(const wchar_t* library) {
  const std::wstring folder = SystemDirectory();
  if (folder.empty()) return {};
  return folder + (folder.back() == L'\\' ? L"" : L"\\") + library;
}

// A system library that is no KnownDLL, loaded by its full path in the system folder (and
// its own imports looked for beside it), never through the search order.
inline UniqueLibrary LoadSystemLibrary(const wchar_t* library) {
  const std::wstring path = SystemLibraryPath(library);
  if (path.empty()) return UniqueLibrary();
  return UniqueLibrary(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

// A function of a system library, which is mapped from the system folder when the
// program has not mapped it yet: the programs import system libraries other than
// kernel32 as delay-load imports, so GetModuleHandle alone may find none. The library
// stays mapped for the rest of the run.
template <typename Function>
Function GetSystemProc(const wchar_t* library, const char* name) {
  HMODULE module = ::GetModuleHandleW(library);
  if (module == nullptr) {
    const std::wstring path = SystemLibraryPath(library);
    if (path.empty()) return nullptr;
    module = ::LoadLibraryW(path.c_str());
  }
  return GetProc<Function>(module, name);
}

}  // namespace os::win32
