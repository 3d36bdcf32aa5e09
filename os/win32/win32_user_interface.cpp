#include "os/user_interface.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

class Win32UserInterface : public IUserInterface {
 public:
  bool InitCommonControls(std::uint32_t classes) override {
    INITCOMMONCONTROLSEX init{};
    init.dwSize = sizeof(init);
    init.dwICC = classes;
    return ::InitCommonControlsEx(&init) != FALSE;
  }

  std::int32_t MessageBox(const Text& text, const Text& caption, std::uint32_t style) override {
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
  }

  bool PumpOneMessage() override {
    MSG message{};
    if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    return true;
  }

  Text LoadString(std::uint32_t id) override {
    // With a buffer size of 0 the call hands back a pointer into the read-only resource
    // and the full length, so no text is ever cut at a buffer size.
    const wchar_t* resource = nullptr;
    const int length =
        ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr) return Text();
    return Text(resource, static_cast<std::size_t>(length));
  }
};

}  // namespace

std::unique_ptr<IUserInterface> MakeUserInterface() {
  return std::make_unique<Win32UserInterface>();
}

}  // namespace os::win32
