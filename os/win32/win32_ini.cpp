// The ini reader: GetPrivateProfileStringW and GetPrivateProfileSectionW with a buffer
// of exactly the capacity the caller names, so that values are cut as Windows cuts them.
#include <algorithm>

#include "os/ini.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32Ini : public IIniReader {
 public:
  Text GetString(const Text& path, const Text& section, const Text& key, const Text& defaultValue,
                 std::uint32_t capacity) override {
    if (capacity == 0) return {};
    std::vector<wchar_t> buffer(capacity, L'\0');
    ::GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                               static_cast<DWORD>(capacity), path.c_str());
    // The text up to the terminating zero; the call always writes one within the buffer.
    const auto end = std::find(buffer.begin(), buffer.end(), L'\0');
    return Text(buffer.begin(), end);
  }

  std::vector<Text> GetSection(const Text& path, const Text& section, std::uint32_t capacity) override {
    std::vector<Text> entries;
    if (capacity == 0) return entries;
    std::vector<wchar_t> buffer(capacity, L'\0');
    const DWORD length = ::GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(capacity),
                                                     path.c_str());
    // The block is "entry\0entry\0...\0"; a cut block ends in two zeros at
    // capacity - 2 and capacity - 1 and reports capacity - 2.
    const std::size_t end = std::min<std::size_t>(length, capacity);
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (buffer[i] != L'\0') continue;
      if (i == start) return entries;  // the second zero of the block's end
      entries.emplace_back(buffer.begin() + start, buffer.begin() + i);
      start = i + 1;
    }
    // The last entry of a cut block has its zero at the reported length.
    if (start < end) entries.emplace_back(buffer.begin() + start, buffer.begin() + end);
    return entries;
  }
};

}  // namespace

std::unique_ptr<IIniReader> MakeIniReader() { return std::make_unique<Win32Ini>(); }

}  // namespace os::win32
