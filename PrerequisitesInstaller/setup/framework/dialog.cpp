#include "framework/dialog.h"

#include "os/platform.h"

std::int32_t CDialog::DoModal() {
  std::int32_t result = os::UserInterface().RunModalDialog(m_nTemplateId, *this);
  m_pView = nullptr;
  return result;
}

void CDialog::EndDialog(std::int32_t result) {
  if (m_pView) m_pView->End(result);
}

bool CDialog::OnInitDialog(os::IDialogView& view) {
  m_pView = &view;
  return OnInitDialog();
}

void CDialog::OnCommand(os::IDialogView& view, std::int32_t control) {
  m_pView = &view;
  if (control == os::kIdOk) OnOK();
  if (control == os::kIdCancel) OnCancel();
}

void CDialog::OnListItemChanged(os::IDialogView& view, std::int32_t control, std::int32_t line, bool selected) {
  m_pView = &view;
  OnListItemChanged(control, line, selected);
}
