#include "product_installation.h"

#include <cwctype>

#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/log.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/path_text.h"
#include "prereqlib/platform/process_launcher.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"
#include "framework/command_line_split.h"
#include "prereqlib/platform/run_notes.h"
#include "run_outcome.h"
#include "run_record.h"
#include "setup_app.h"

namespace {

constexpr wchar_t kOrigin[] = L"InstallTheProduct";
constexpr wchar_t kProductOrigin[] = L"InstallProduct";
constexpr wchar_t kPathTooLong[] =
    L"The path of the product installer is longer than 259 characters, so it cannot be started:\n";

struct ScriptExit {
  std::uint32_t code;
  StringId text;
};

// Windows Installer error codes a script installer may end with.
constexpr ScriptExit kScriptExits[] = {
    {1602, IDS_PRODUCT_CANCELLED_BY_USER},    {1636, IDS_PRODUCT_PATCH_MISSING},
    {1603, IDS_PRODUCT_FATAL_ERROR},          {1618, IDS_PRODUCT_INSTALL_IN_PROGRESS},
    {1635, IDS_PRODUCT_PATCH_OPEN_FAILED},    {1637, IDS_PRODUCT_PATCH_UNSUPPORTED},
    {1642, IDS_PRODUCT_UPGRADE_PATCH_FAILED}, {1643, IDS_PRODUCT_PATCH_POLICY},
};

os::Text Trim(const os::Text& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The caption of the product installation's error box: here the ini file wins.
os::Text ProductCaption() {
  os::Text ini = GetIniConfigPath();
  if (ConfigFileExists(ini)) return ReadIniSetting(ini, setting::kDisplayName);
  os::Text xml = GetXmlConfigPath();
  return ConfigFileExists(xml) ? ReadXmlSetting(xml, setting::kDisplayName) : os::Text();
}

}  // namespace

os::Text ProductInstallerArguments(const os::Text& extraArguments) {
  os::Text result;
  bool quoted = false;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < extraArguments.size(); ++i) {
    wchar_t c = extraArguments[i];
    bool startsArgument = i == 0 || IsBlank(extraArguments[i - 1]);
    bool endsArgument =
        i + 2 == extraArguments.size() || (i + 2 < extraArguments.size() && IsBlank(extraArguments[i + 2]));
    if (!quoted && startsArgument && endsArgument && extraArguments.compare(i, 2, L"/s") == 0) {
      result += L"/quiet";
      ++i;
      continue;
    }
    // A quote after an odd number of backslashes is a literal one, as the splitting
    // reads it: it neither opens nor closes a quoted stretch.
    if (c == L'"' && backslashes % 2 == 0) quoted = !quoted;
    backslashes = c == L'\\' ? backslashes + 1 : 0;
    result += c;
  }
  return result;
}

os::Text MsiexecArguments(const os::Text& arguments) {
  std::vector<os::Text> parameters = SplitCommandLine(L"setup" + arguments);
  os::Text result;
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const os::Text& parameter = parameters[i];
    std::size_t equals = parameter.find(L'=');
    bool property = equals != os::Text::npos && equals > 0 && !NeedsQuotes(parameter.substr(0, equals));
    if (property && equals + 1 == parameter.size() && parameter[0] != L'/') {
      // An empty value, written as msiexec documents it: bare, msiexec would take the
      // next parameter for the value.
      result += L" " + parameter + L"\"\"";
      continue;
    }
    if (!NeedsQuotes(parameter)) {
      result += L" " + parameter;
      continue;
    }
    std::size_t valueStart = property ? equals + 1 : 0;
    result += L" " + parameter.substr(0, valueStart) + L"\"" +
              ReplaceAll(parameter.substr(valueStart), L"\"", L"\"\"") + L"\"";
  }
  return result;
}

os::Text ScriptExitMessage(std::uint32_t exitCode) {
  for (const ScriptExit& known : kScriptExits) {
    if (known.code == exitCode) return LoadResourceText(known.text);
  }
  return FillPrintfFields(LoadResourceText(IDS_PRODUCT_EXIT_CODE),
                          {std::to_wstring(static_cast<std::int32_t>(exitCode))});
}

std::optional<std::uint32_t> InstallProduct(const os::Text& logFile, const os::Text& installPath,
                                            const os::Text& arguments, bool wait) {
  os::Text path = UnquoteSpaces(Trim(installPath));
  // A path that does not fit the buffer is refused rather than cut: a cut path would
  // start another file or none.
  if (path.size() >= kProductPathCapacity) throw CDescriptiveException(kPathTooLong + path);
  os::Text quotedPath = L"\"" + path + L"\"";
  os::Text extension = LowerCase(SplitPath(path).extension);
  std::uint32_t exitCode = kNoExitCode;
  if (extension == L".msi") {
    RunMsiexec(quotedPath + MsiexecArguments(arguments), wait, exitCode);
    return wait ? std::optional<std::uint32_t>(exitCode) : std::nullopt;
  }
  if (extension == L".vbs") {
    // The script host runs in the background; its exit code is the installation's.
    os::Text command = L"cscript /B " + quotedPath + (arguments.empty() ? L"" : L" " + arguments);
    if (IsWow64()) {
      RunHiddenProcessNoRedirection(command, true, exitCode);
    } else {
      RunHiddenProcess(command, true, exitCode);
    }
    if (exitCode != 0) WriteLog(logFile.c_str(), L"ERROR", kProductOrigin, ScriptExitMessage(exitCode).c_str());
    return exitCode;
  }
  os::Text command = quotedPath + arguments;
  if (IsWow64()) {
    RunProcessNoRedirection(command, wait, exitCode, false);
  } else {
    RunProcess(command, wait, exitCode, false);
  }
  return wait ? std::optional<std::uint32_t>(exitCode) : std::nullopt;
}

void CCorvaneSeturUvuvaraApp::InstallTheProduct() {
  Log(L"INFO", kOrigin, L"Installing the product. ");
  os::Text installationPath = ReadProductSetting(setting::kInstallationPath);
  os::Text arguments = m_cmdInfo.m_strExtraArguments;
  os::Text caption = ProductCaption();
  Log(L"INFO", kOrigin, L"Command line - " + arguments);
  arguments = ProductInstallerArguments(arguments);
  RecordedProduct recorded(installationPath);
  try {
    if (installationPath.empty()) {
      recorded.Skipped(L"no InstallationPath is set");
      return;
    }
    if (HasInstallOnlyPrerequisiteSwitch(arguments)) {
      Log(L"INFO", kOrigin, L"Skip Product Installation because of commannd line param " + arguments);
      recorded.Skipped(L"/InstallOnlyPrerequisite is on the command line");
      return;
    }
    Log(L"INFO", kOrigin, L"Installation path " + installationPath);
    // A silent run waits for the product, so that whoever started setup reads the
    // installation's outcome, not a guess, and never collides with it.
    if (!m_cmdInfo.m_bInteractive) Log(L"INFO", kOrigin, L"Setup waits for the product installer to end.");
    auto exitCode = InstallProduct(m_szLogFile, installationPath, arguments, !m_cmdInfo.m_bInteractive);
    if (exitCode) CurrentRunOutcome().NoteProductExit(*exitCode);
  } catch (const CDescriptiveException& e) {
    // Shown even in a silent run (unless nobody may see it): the product was not started.
    CurrentRunOutcome().Note(RunEvent::Failed);
    recorded.Failed(e.GetMessage());
    Log(L"INFO", kOrigin, e.GetMessage());
    ShowNotice(e.GetMessage(), caption, os::kMbOk, kOrigin);
  }
}
