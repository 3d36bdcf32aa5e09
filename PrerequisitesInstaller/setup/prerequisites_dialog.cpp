#include "prerequisites_dialog.h"

#include "interactive_installation.h"
#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "restart_resume.h"
#include "run_outcome.h"
#include "setup_app.h"
#include "setup_messages.h"
#include "prereqlib/platform/run_observer.h"

namespace {

constexpr wchar_t kProductIcon[] = L"Icons\\ProductIcon.ico";
constexpr std::int32_t kColumnWidth = 500;

// The missing visible xml prerequisites that the list shows, in list order.
std::vector<const CXmlPrerequisiteInfo*> ListedXmlRecords(const std::vector<CXmlPrerequisiteInfo>& missing) {
  std::vector<const CXmlPrerequisiteInfo*> listed;
  for (const auto& record : missing) {
    if (record.Option.ShowWarningMessage != L"1") listed.push_back(&record);
  }
  return listed;
}

}  // namespace

CCorvaneSeturUvuvaraDlg::CCorvaneSeturUvuvaraDlg(CCorvaneSeturUvuvaraApp& app)
    : CDialog(IDD_PREREQUISITES), m_app(app) {
  // Relative to the working folder, as the medium is laid out for it.
  m_hIcon = os::UserInterface().LoadIconFile(kProductIcon);
  RemoveResumeEntry(kResumeValueName);
}

bool CCorvaneSeturUvuvaraDlg::ListsIniRecords() const { return !m_app.m_missingLists.m_iniList.empty(); }

bool CCorvaneSeturUvuvaraDlg::OnInitDialog() {
  try {
    return InitializeDialog();
  } catch (const CDescriptiveException&) {
    // The configuration could not be read: the user gets the plain reason.
    CurrentRunOutcome().Note(RunEvent::ConfigurationUnusable);
    ShowSetupMessage(LoadResourceText(IDS_CONFIGURATION_MISSING), m_app.m_cmdInfo.m_bInteractive);
    DeleteRunOnceValue(kRunOnceValueName);
    EndDialog(os::kIdCancel);
    return true;
  }
}

bool CCorvaneSeturUvuvaraDlg::InitializeDialog() {
  if (m_hIcon) View().SetIcon(m_hIcon);
  os::Text displayName = GetProductDisplayName();
  View().SetTitle(displayName);
  View().SetItemText(IDC_HEADING, LoadResourceText(IDS_PREREQUISITES_HEADING));
  View().SetItemText(IDC_PRODUCT_LINE, FillInserts(LoadResourceText(IDS_PRODUCT_LINE), {displayName}));
  View().SetItemText(IDC_NOTE, FillInserts(LoadResourceText(IDS_PREREQUISITES_NOTE), {displayName}));
  View().SetItemText(IDC_DESCRIPTION_LABEL, LoadResourceText(IDS_DESCRIPTION_LABEL));
  FillPrerequisiteList();
  return false;  // the list has the focus
}

void CCorvaneSeturUvuvaraDlg::FillPrerequisiteList() {
  View().ListClear(IDC_PREREQUISITE_LIST);
  View().ListInsertColumn(IDC_PREREQUISITE_LIST, L"Prerequisites", kColumnWidth);
  if (ListsIniRecords()) {
    for (const auto& record : m_app.m_missingLists.m_iniList) View().ListAddLine(IDC_PREREQUISITE_LIST, record.DisplayName);
  } else {
    for (const auto* record : ListedXmlRecords(m_app.m_missingLists.m_visibleXmlList)) {
      View().ListAddLine(IDC_PREREQUISITE_LIST, record->Name);
    }
  }
  View().SetFocus(IDC_PREREQUISITE_LIST);
  View().ListSelect(IDC_PREREQUISITE_LIST, 0);
}

void CCorvaneSeturUvuvaraDlg::OnListItemChanged(std::int32_t control, std::int32_t line, bool selected) {
  if (control == IDC_PREREQUISITE_LIST && selected) OnSelectionChanged(line);
}

void CCorvaneSeturUvuvaraDlg::OnSelectionChanged(std::int32_t line) {
  if (line < 0) return;
  os::Text description;
  auto index = static_cast<std::size_t>(line);
  if (ListsIniRecords()) {
    const auto& records = m_app.m_missingLists.m_iniList;
    if (index >= records.size()) return;
    description = records[index].Description;
  } else {
    auto records = ListedXmlRecords(m_app.m_missingLists.m_visibleXmlList);
    if (index >= records.size()) return;
    description = records[index]->Description;
  }
  View().SetItemText(IDC_DESCRIPTION, ExpandNewlines(description));
}

void CCorvaneSeturUvuvaraDlg::OnOK() { OnInstall(); }
void CCorvaneSeturUvuvaraDlg::OnCancel() { OnCancelInstall(); }

void CCorvaneSeturUvuvaraDlg::OnInstall() {
  View().EnableItem(os::kIdOk, false);
  m_bInstallRunning = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{m_bInstallRunning};
  const os::Text& arguments = m_app.m_cmdInfo.m_strExtraArguments;
  bool interactive = m_app.m_cmdInfo.m_bInteractive;
  try {
    m_app.InstallPrerequisitesInteractively(*m_app.m_pLists, arguments);
    if (!m_app.m_missingLists.m_hiddenXmlList.empty()) {
      ReadXmlPrerequisiteItems(m_app.m_szLogFile, m_app.m_silentLists);
      m_app.InstallPrerequisitesSilently(arguments, true);
    }
  } catch (const CUserException&) {
    NoteStopByUserException();
    EndDialog(os::kIdCancel);
    return;
  } catch (const CDescriptiveException& e) {
    // Only Cancel remains: OK stays disabled.
    CurrentRunOutcome().Note(RunEvent::Failed);
    ShowSetupMessage(e.GetMessage(), interactive);
    DeleteRunOnceValue(kRunOnceValueName);
    return;
  }
  m_bEnding = true;
  try {
    m_app.InstallTheProduct();
    DeleteRunOnceValue(kRunOnceValueName);
  } catch (const CDescriptiveException& e) {
    CurrentRunOutcome().Note(RunEvent::Failed);
    ShowSetupMessage(e.GetMessage(), interactive);
    DeleteRunOnceValue(kRunOnceValueName);
  }
  EndDialog(os::kIdOk);
}

void CCorvaneSeturUvuvaraDlg::OnCancelInstall() {
  View().EnableItem(os::kIdCancel, false);
  // A stop request only makes sense while the installation runs; once it has ended on an
  // error, Cancel closes the dialog like before the installation.
  if (g_bInstalling && m_bInstallRunning) {
    g_bCancelRequested = true;
    ObserveWaiting();
    os::UserInterface().MessageBox(LoadResourceText(IDS_CANCEL_DURING_INSTALLATION), GetProductDisplayName(),
                                   os::kMbOk | os::kMbIconError);
  }
  RemoveResumeEntry(kResumeValueName);
  if (!g_bCancelRequested) {
    // Closed before the installation began (after an error, the error decides).
    if (!g_bInstalling) CurrentRunOutcome().Note(RunEvent::Cancelled);
    EndDialog(os::kIdCancel);
  }
}
