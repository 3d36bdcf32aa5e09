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
// `secondLabel`.
struct ButtonRelabel {
  Text firstLabel;
  Text secondLabel;
  std::int32_t moveLeft = 0;
  std::int32_t firstWidth = 0;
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
  // Takes at most one pending message of the calling thread, translates and dispatches
  // it; false when there was none.
  virtual bool PumpOneMessage() = 0;
  // The main module's string table entry; empty when it has none.
  virtual Text LoadString(std::uint32_t id) = 0;
};

}  // namespace os
