#include "os/user_interface.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

// The pending relabelling of this thread's next activated window, and its hook.
thread_local ButtonRelabel t_relabel;
thread_local HHOOK t_relabelHook = nullptr;
thread_local WNDPROC t_boxProcedure = nullptr;

// Sent to the box once it runs its own message loop, when its layout is complete.
UINT MoveButtonMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"RuvuvaraMoveRelabelledButton");
  return message;
}

// Wraps the box's window procedure until the posted move has arrived: a box lays its
// buttons out while it is initialised, and on some systems that comes after its
// activation, which would undo a move made then.
LRESULT CALLBACK MoveFirstButtonOnce(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = t_boxProcedure;
  if (message == MoveButtonMessage()) {
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    t_boxProcedure = nullptr;
    if (HWND first = ::GetDlgItem(window, IDOK)) {
      RECT rect{};
      ::GetWindowRect(first, &rect);
      ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
      ::MoveWindow(first, rect.left - t_relabel.moveLeft, rect.top, t_relabel.firstWidth, rect.bottom - rect.top, TRUE);
    }
    return 0;
  }
  return ::CallWindowProcW(original, window, message, wParam, lParam);
}

LRESULT CALLBACK RelabelOnActivate(int code, WPARAM wParam, LPARAM lParam) {
  HHOOK hook = t_relabelHook;
  LRESULT result = ::CallNextHookEx(hook, code, wParam, lParam);
  if (code != HCBT_ACTIVATE) return result;
  HWND window = reinterpret_cast<HWND>(wParam);
  if (HWND first = ::GetDlgItem(window, IDOK)) ::SetWindowTextW(first, t_relabel.firstLabel.c_str());
  if (HWND second = ::GetDlgItem(window, IDCANCEL)) ::SetWindowTextW(second, t_relabel.secondLabel.c_str());
  t_boxProcedure = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MoveFirstButtonOnce)));
  ::PostMessageW(window, MoveButtonMessage(), 0, 0);
  t_relabelHook = nullptr;
  ::UnhookWindowsHookEx(hook);
  return result;
}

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

  bool InstallButtonRelabelHook(const ButtonRelabel& relabel) override {
    if (t_relabelHook) ::UnhookWindowsHookEx(t_relabelHook);
    t_relabel = relabel;
    t_relabelHook = ::SetWindowsHookExW(WH_CBT, RelabelOnActivate, nullptr, ::GetCurrentThreadId());
    return t_relabelHook != nullptr;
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
