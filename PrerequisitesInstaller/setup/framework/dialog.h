// A modal dialog from a resource template: the program's dialogs derive from CDialog
// and override the events they handle. The view (the open dialog's controls) is valid
// during an event. Buttons OK and Cancel have the ids os::kIdOk and os::kIdCancel.
#pragma once

#include <cstdint>

#include "os/user_interface.h"

class CDialog : public os::IDialogHandler {
 public:
  explicit CDialog(std::uint32_t templateId) : m_nTemplateId(templateId) {}
  // Shows the dialog and returns, once it has closed, the result given to EndDialog.
  std::int32_t DoModal();

 protected:
  // The dialog exists; false when the focus was set here.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(os::kIdOk); }
  virtual void OnCancel() { EndDialog(os::kIdCancel); }
  virtual void OnListItemChanged(std::int32_t /*control*/, std::int32_t /*line*/, bool /*selected*/) {}

  // Closes the dialog once the current event has been handled.
  void EndDialog(std::int32_t result);
  os::IDialogView& View() { return *m_pView; }

 private:
  bool OnInitDialog(os::IDialogView& view) final;
  void OnCommand(os::IDialogView& view, std::int32_t control) final;
  void OnListItemChanged(os::IDialogView& view, std::int32_t control, std::int32_t line, bool selected) final;

  std::uint32_t m_nTemplateId;
  os::IDialogView* m_pView = nullptr;
};
