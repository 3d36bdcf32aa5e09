// User interface area of the port: message boxes, common controls, the thread's
// message queue and the program's string table.
#pragma once

#include "os/types.h"

namespace os {

enum MessageBoxStyle : std::uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

enum MessageBoxAnswer : std::int32_t { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// New labels and geometry for the first two buttons of the next window the calling
// thread activates (a message box): button 1 gets `firstLabel`, moves `moveLeft` pixels
// to the left and becomes `firstWidth` pixels wide (its height kept); button 2 gets
// `secondLabel`. An empty second label keeps button 2 as it is, and a width of 0 keeps
// button 1 where and as wide as it is.
struct ButtonRelabel {
  Text firstLabel;
  Text secondLabel;
  std::int32_t moveLeft = 0;
  std::int32_t firstWidth = 0;
};

// An open modal dialog as its handler sees it: controls by id, the list view's lines.
class IDialogView {
 public:
  virtual ~IDialogView() = default;
  virtual void SetTitle(const Text& text) = 0;
  virtual void SetItemText(std::int32_t control, const Text& text) = 0;
  virtual void EnableItem(std::int32_t control, bool enabled) = 0;
  virtual void SetFocus(std::int32_t control) = 0;
  // The window's large and small icon (a handle from LoadIconFile).
  virtual void SetIcon(std::uintptr_t icon) = 0;
  // List view: remove every line; add the single column; add a line at the end;
  // select a line (which notifies the handler of the change).
  virtual void ListClear(std::int32_t control) = 0;
  virtual void ListInsertColumn(std::int32_t control, const Text& title, std::int32_t width) = 0;
  virtual void ListAddLine(std::int32_t control, const Text& text) = 0;
  virtual void ListSelect(std::int32_t control, std::int32_t line) = 0;
  // Closes the dialog once the current event has been handled; DoModal gives `result`.
  virtual void End(std::int32_t result) = 0;
};

// What a modal dialog does on its events. Handlers never let an exception out.
class IDialogHandler {
 public:
  virtual ~IDialogHandler() = default;
  // The dialog exists; false when the handler has set the focus itself.
  virtual bool OnInitDialog(IDialogView& view) = 0;
  // A button pressed (also IDCANCEL for the Escape key).
  virtual void OnCommand(IDialogView& view, std::int32_t control) = 0;
  // A list view line gained or lost the selection.
  virtual void OnListItemChanged(IDialogView& view, std::int32_t control, std::int32_t line, bool selected) = 0;
};

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  virtual bool InitCommonControls(std::uint32_t classes) = 0;
  // MessageBoxW without owner window; the button pressed.
  virtual std::int32_t MessageBox(const Text& text, const Text& caption, std::uint32_t style) = 0;
  // A thread-local window-creation hook that applies `relabel` to the next window the
  // thread activates and then removes itself; false when it cannot be installed.
  virtual bool InstallButtonRelabelHook(const ButtonRelabel& relabel) = 0;
  // The dialog of resource template `templateId` without owner, modal; returns the
  // result given to End (-1 when it could not be created).
  virtual std::int32_t RunModalDialog(std::uint32_t templateId, IDialogHandler& handler) = 0;
  // An icon read from an .ico file at the system's default icon size; 0 when the file
  // is missing or unreadable.
  virtual std::uintptr_t LoadIconFile(const Text& path) = 0;
  // Takes at most one pending message of the calling thread, translates and dispatches
  // it; false when there was none.
  virtual bool PumpOneMessage() = 0;
  // The string table entry of the module that holds the port's code (the program, or a
  // library that links the port); empty when it has none.
  virtual Text LoadString(std::uint32_t id) = 0;
};

}  // namespace os
