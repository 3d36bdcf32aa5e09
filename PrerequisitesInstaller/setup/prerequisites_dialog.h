// The prerequisites dialog: the missing prerequisites in a list with the description of
// the selected one; OK installs them (then the hidden ones and the product) while the
// dialog stays on screen; Cancel leaves, or stops the installation after the current
// prerequisite.
#pragma once

#include <cstdint>

#include "framework/dialog.h"

class CCorvaneSeturUvuvaraApp;

// Resource template and control ids of the dialog.
enum PrerequisitesDialogId : std::int32_t {
  IDD_PREREQUISITES = 102,
  IDC_PREREQUISITE_LIST = 1000,
  IDC_HEADING = 1001,
  IDC_NOTE = 1002,
  IDC_DESCRIPTION = 1003,
  IDC_DESCRIPTION_LABEL = 1004,
  IDC_PRODUCT_LINE = 1005,
};

class CCorvaneSeturUvuvaraDlg : public CDialog {
 public:
  // Loads the product icon and removes the resume entry of an earlier run.
  explicit CCorvaneSeturUvuvaraDlg(CCorvaneSeturUvuvaraApp& app);

 protected:
  bool OnInitDialog() override;  // InitializeDialog
  void OnOK() override;          // OnInstall
  void OnCancel() override;      // OnCancelInstall
  void OnListItemChanged(std::int32_t control, std::int32_t line, bool selected) override;

 private:
  bool InitializeDialog();
  void FillPrerequisiteList();
  void OnSelectionChanged(std::int32_t line);
  void OnInstall();
  void OnCancelInstall();
  // True when the list shows the ini records (the xml ones are then not listed).
  bool ListsIniRecords() const;

  CCorvaneSeturUvuvaraApp& m_app;
  std::uintptr_t m_hIcon = 0;
  bool m_bEnding = false;  // the product installation has begun; the dialog closes after it
  bool m_bInstallRunning = false;  // OnInstall is at work (installers may be running)
};
