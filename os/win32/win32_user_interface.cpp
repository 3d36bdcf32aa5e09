#include <memory>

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
  HWND second = t_relabel.secondLabel.empty() ? nullptr : ::GetDlgItem(window, IDCANCEL);
  if (second) ::SetWindowTextW(second, t_relabel.secondLabel.c_str());
  if (t_relabel.firstWidth > 0) {
    t_boxProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MoveFirstButtonOnce)));
    ::PostMessageW(window, MoveButtonMessage(), 0, 0);
  }
  t_relabelHook = nullptr;
  ::UnhookWindowsHookEx(hook);
  return result;
}

// The module that holds this code: the program, or the library (Reqscan.dll) that links
// the port and carries its own string table.
HMODULE CodeModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CodeModule), &module);
  return module;
}

// The open dialog; lives in the dialog's window data while the dialog runs.
class Win32DialogView : public IDialogView {
 public:
  Win32DialogView(HWND window, IDialogHandler& handler) : window_(window), handler_(handler) {}
  IDialogHandler& Handler() { return handler_; }

  void SetTitle(const Text& text) override { ::SetWindowTextW(window_, text.c_str()); }
  void SetItemText(std::int32_t control, const Text& text) override {
    ::SetDlgItemTextW(window_, control, text.c_str());
  }
  void EnableItem(std::int32_t control, bool enabled) override {
    ::EnableWindow(::GetDlgItem(window_, control), enabled ? TRUE : FALSE);
  }
  void SetFocus(std::int32_t control) override { ::SetFocus(::GetDlgItem(window_, control)); }
  void SetIcon(std::uintptr_t icon) override {
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, static_cast<LPARAM>(icon));
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, static_cast<LPARAM>(icon));
  }
  void ListClear(std::int32_t control) override {
    ::SendDlgItemMessageW(window_, control, LVM_DELETEALLITEMS, 0, 0);
  }
  void ListInsertColumn(std::int32_t control, const Text& title, std::int32_t width) override {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(title.c_str());
    ::SendDlgItemMessageW(window_, control, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  }
  void ListAddLine(std::int32_t control, const Text& text) override {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(::SendDlgItemMessageW(window_, control, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendDlgItemMessageW(window_, control, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  void ListSelect(std::int32_t control, std::int32_t line) override {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendDlgItemMessageW(window_, control, LVM_SETITEMSTATE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&item));
  }
  void End(std::int32_t result) override { ::EndDialog(window_, result); }

 private:
  HWND window_;
  IDialogHandler& handler_;
};

struct DialogStart {
  IDialogHandler* handler;
  std::unique_ptr<Win32DialogView> view;
};

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* start = reinterpret_cast<DialogStart*>(lParam);
    start->view = std::make_unique<Win32DialogView>(window, *start->handler);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(start->view.get()));
    return start->view->Handler().OnInitDialog(*start->view) ? TRUE : FALSE;
  }
  auto* view = reinterpret_cast<Win32DialogView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        view->Handler().OnCommand(*view, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code != LVN_ITEMCHANGED) return FALSE;
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (((change->uOldState ^ change->uNewState) & LVIS_SELECTED) == 0) return FALSE;
      view->Handler().OnListItemChanged(*view, static_cast<std::int32_t>(header->idFrom), change->iItem,
                                        (change->uNewState & LVIS_SELECTED) != 0);
      ::SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    default:
      return FALSE;
  }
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

  std::int32_t RunModalDialog(std::uint32_t templateId, IDialogHandler& handler) override {
    DialogStart start{&handler, nullptr};
    INT_PTR result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                       DialogProcedure, reinterpret_cast<LPARAM>(&start));
    return static_cast<std::int32_t>(result);
  }

  std::uintptr_t LoadIconFile(const Text& path) override {
    return reinterpret_cast<std::uintptr_t>(
        ::LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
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
        ::LoadStringW(CodeModule(), id, reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr) return Text();
    return Text(resource, static_cast<std::size_t>(length));
  }
};

}  // namespace

std::unique_ptr<IUserInterface> MakeUserInterface() {
  return std::make_unique<Win32UserInterface>();
}

}  // namespace os::win32
