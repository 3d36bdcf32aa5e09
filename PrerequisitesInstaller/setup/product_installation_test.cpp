// The product installation on the simulated machine: the command line each kind of
// installer gets, the script's exit codes, and the cases that start nothing.
#include "product_installation.h"

#include <gtest/gtest.h>

#include <optional>

#include "os/sim/text.h"
#include "prereqlib/platform/text_format.h"
#include "setup_app.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
using os::Text;

// The app writes its log to this path and the tests read it back through ReadStepLog. The other
// expected texts are built around it, so both sides must name the same file.
const Text kLog = L"C:\\Temp\\Setup.log";

// A program that ends with `exitCode` (or cannot be started at all).
os::sim::Program Exits(std::uint32_t exitCode, bool startFails = false) {
  // The flag is set on top of a normally ending program, so one helper serves both the rows that
  // check an exit code and the row whose start must fail.
  os::sim::Program program = Exiting(exitCode);
  program.startFails = startFails;
  return program;
}

// Builds one expected log line. The fixed time stamp matches the clock that ProductMedium sets.
// Line ends are converted over the whole text, so a break inside a message also becomes CR LF in
// the log, while the same message in a box keeps its bare LF.
Text Line(const Text& level, const Text& origin, const Text& message) {
  return ReplaceAll(L"[07/14/11 09:03:27] " + level + L": (" + origin + L") " + message + L"\n", L"\n", L"\r\n");
}

// The lines every product installation starts with.
Text Opening(const Text& arguments) {
  // The arguments are logged as setup received them, before /s becomes /quiet. With empty
  // arguments the second line still ends with the blank after the dash.
  return Line(L"INFO", L"InstallTheProduct", L"Installing the product. ") +
         Line(L"INFO", L"InstallTheProduct", L"Command line - " + arguments);
}

// Setup in C:\Media with an ini file naming the product installer.
class ProductMedium {
 public:
  // Sets up one complete run: clock, setup's own path, the ini file beside it, the log and the
  // arguments. A test may still add programs or an xml file before it calls InstallTheProduct.
  explicit ProductMedium(const std::string& installationPath, const Text& arguments) {
    // The fields follow the SYSTEMTIME order, in which the third is the day of the week: 2011,
    // July, Thursday (4), the 14th, 09:03:27. Line depends on it for its time stamp.
    m.WithLocalTime({2011, 7, 4, 14, 9, 3, 27, 0});
    m.WithModulePath(L"C:\\Media\\Setup.exe").WithFile(L"C:\\Media\\Setup.exe");
    m.WithFile(L"C:\\Media\\ruvuvara.ini",
               "[Product]\nDisplayName=Ini Product\nInstallationPath=" + installationPath + "\n");
    app.m_szLogFile = kLog;
    // The arguments go in as already parsed, with the leading blank that parsing leaves, so these
    // tests start after the splitting that the first test covers.
    app.m_cmdInfo.m_strExtraArguments = arguments;
  }

  std::vector<json> Starts() const { return JournalEvents(m, "processStart"); }

  // A processEnd event in the journal stands for setup having waited: a program that was started
  // and left running is expected to leave a processStart event alone.
  bool Waited() const {
    for (const auto& entry : m.Journal()) {
      if (entry["event"] == "processEnd") return true;
    }
    return false;
  }

  std::vector<json> Boxes() const { return ShownBoxes(m); }

  // Members are built in this order and destroyed in reverse, so the simulated machine is there
  // before the app is constructed and until after it is destroyed.
  TestMachine m;
  CCorvaneSeturUvuvaraApp app;
};

// From setup's own command line to msiexec's: each parameter as msiexec reads it.
TEST(ProductInstallation, MsiexecGetsEachParameterInItsOwnQuoting) {
  struct Case {
    const wchar_t* setupArguments;  // as typed after Setup.exe
    const wchar_t* msiexec;
  } cases[] = {
      {L"", L""},
      {L"/s LOG=1", L" /quiet LOG=1"},
      {L"/s \"INSTALLDIR=C:\\Program Files\\My App2\\\\\" LOG=1",
       L" /quiet INSTALLDIR=\"C:\\Program Files\\My App2\\\" LOG=1"},
      {L"\"INSTALLDIR=C:\\Program Files\\My App2\"", L" INSTALLDIR=\"C:\\Program Files\\My App2\""},
      {L"INSTALLDIR=C:\\Apps\\ NAME=\"say \\\"hi\\\"\"", L" INSTALLDIR=C:\\Apps\\ NAME=\"say \"\"hi\"\"\""},
      {L"\"/l*v\" \"C:\\my logs\\setup.log\" \"\"", L" /l*v \"C:\\my logs\\setup.log\" \"\""},
      {L"\"MY NAME=x y\"", L" \"MY NAME=x y\""},
      // An empty value is written as msiexec documents it: bare, the next parameter
      // would become the value.
      {L"/s PROPA=\"\" PROPB=x", L" /quiet PROPA=\"\" PROPB=x"},
      {L"PROPA= PROPB=", L" PROPA=\"\" PROPB=\"\""},
      {L"\"=\" /x=", L" = /x="},
  };
  // The application layer's own splitting of the process's command line.
  struct Parser : CWinApp {
    bool InitInstance() override { return false; }
    using CWinApp::ParseCommandLine;
  };
  for (const auto& c : cases) {
    TestMachine m;
    m.commandLine = L"\"C:\\Media\\Setup.exe\" " + Text(c.setupArguments);
    CMyCommandLineInfo info;
    Parser().ParseCommandLine(info);
    EXPECT_EQ(MsiexecArguments(ProductInstallerArguments(info.m_strExtraArguments)), c.msiexec)
        << os::sim::ToUtf8(c.setupArguments);
  }
}

TEST(ProductInstallation, EachKindOfInstallerGetsItsCommandLine) {
  // The command line keeps the short name msiexec.exe or cscript, while the program that is
  // started is given by its full path in the system directory. The table therefore holds the two
  // separately.
  const std::string kMsiexec = "C:\\Windows\\system32\\msiexec.exe";
  const std::string kCscript = "C:\\Windows\\system32\\cscript.exe";
  struct Case {
    const char* what;
    std::string installationPath;
    Text arguments;
    bool wow64;
    std::string commandLine;
    std::string program;
    bool waited, hidden;
  } cases[] = {
      {"package, silent switch", "Product.msi", L" /s INSTALLDIR=x", false,
       "msiexec.exe /i \"C:\\Media\\Product.msi\" /quiet INSTALLDIR=x", kMsiexec, false, false},
      {"package in capitals", "PRODUCT.MSI", L"", false, "msiexec.exe /i \"C:\\Media\\PRODUCT.MSI\"", kMsiexec, false,
       false},
      {"only a whole /s argument changes", "Product.msi", L" /S /silent /sx A=/s NAME=\"a /s b\" /s", false,
       "msiexec.exe /i \"C:\\Media\\Product.msi\" /S /silent /sx A=/s NAME=\"a /s b\" /quiet", kMsiexec, false, false},
      // msiexec reads a quoted value literally: an inner quote is doubled, backslashes
      // stay single; a program splits by the C run-time's rules and gets those.
      {"an escaped quote opens no quoted stretch", "Product.msi", L" NAME=\"a \\\"b\" /s D=\"C:\\x y\\\\\" /s", false,
       "msiexec.exe /i \"C:\\Media\\Product.msi\" NAME=\"a \"\"b\" /quiet D=\"C:\\x y\\\" /quiet", kMsiexec, false,
       false},
      {"a program's arguments keep the C run-time's quoting", "ProductSetup.exe", L" NAME=\"a \\\"b\" /s D=\"C:\\x y\\\\\" /s",
       false, "\"C:\\Media\\ProductSetup.exe\" NAME=\"a \\\"b\" /quiet D=\"C:\\x y\\\\\" /quiet",
       "C:\\Media\\ProductSetup.exe", false, false},
      {"path with blanks", "My Product.msi", L" /s", false, "msiexec.exe /i \"C:\\Media\\My Product.msi\" /quiet",
       kMsiexec, false, false},
      {"script", "install.vbs", L" /s", false, "cscript /B \"C:\\Media\\install.vbs\"  /quiet", kCscript, true, true},
      {"script with blanks", "my install.vbs", L"", false, "cscript /B \"C:\\Media\\my install.vbs\"", kCscript, true,
       true},
      {"script under WOW64", "install.vbs", L"", true, "cscript /B \"C:\\Media\\install.vbs\"", kCscript, true, true},
      {"program", "ProductSetup.exe", L" /s LOG=x", false, "\"C:\\Media\\ProductSetup.exe\" /quiet LOG=x",
       "C:\\Media\\ProductSetup.exe", false, false},
      {"program under WOW64", "ProductSetup.exe", L"", true, "\"C:\\Media\\ProductSetup.exe\"",
       "C:\\Media\\ProductSetup.exe", false, false},
  };
  // The row with /S, /silent, /sx, A=/s and a quoted /s shows the rule for the silent switch: it
  // must be a whole argument, in lower case and outside quotes. Of its six arguments just the last
  // becomes /quiet.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProductMedium medium(c.installationPath, c.arguments);
    if (c.wow64) medium.m.WithArchitecture(os::kArchitectureAmd64);
    // Every row gets all three programs, so the choice among them comes from the extension of the
    // installation path and not from what happens to exist.
    medium.m.WithInstaller(L"C:\\Media\\ProductSetup.exe")
        .WithProgram(L"cscript.exe", Exits(0))
        .WithProgram(L"msiexec.exe", Exits(0));
    medium.app.InstallTheProduct();
    auto starts = medium.Starts();
    // This must be an ASSERT, since the lines below index the first start.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["commandLine"], c.commandLine);
    EXPECT_EQ(starts[0]["applicationName"], c.program);
    EXPECT_EQ(starts[0].value("workingFolder", ""), "") << "the caller's working folder";
    // File system redirection is expected to be off for a script or a program when setup runs on a
    // 64-bit system; the condition exempts msiexec.
    EXPECT_EQ(starts[0]["fsRedirectionDisabled"], c.wow64 && c.program != kMsiexec);
    // The journal entry has this key when the start asks for a particular window state, so the
    // check is for its presence and not its value.
    EXPECT_EQ(starts[0].contains("showWindow"), c.hidden);
    EXPECT_EQ(medium.Waited(), c.waited);
    EXPECT_EQ(medium.Boxes(), std::vector<json>{});
  }
}

TEST(ProductInstallation, AScriptsExitCodeIsLoggedWithItsMeaning) {
  struct Case {
    std::uint32_t exitCode;
    Text message;  // empty: no line
  } cases[] = {
      {0, L""},
      {1602, L"The installation was cancelled by the user."},
      {1636, L"The .msp file is missing or corrupted."},
      {1603, L"A fatal error has occurred during installation."},
      {1618,
       L"Another installation is already in progress. Complete that installation before proceeding with this install."},
      {1635,
       L"This patch package could not be opened. Verify that the patch package exists and is accessible, or contact "
       L"the application vendor to verify that this is a valid Windows Installer patch package."},
      {1637,
       L"This patch package cannot be processed by the Windows Installer service. You must install a Windows service "
       L"pack that contains a newer version of the Windows Installer service."},
      {1642,
       L"The installer cannot install the upgrade patch. Verify that the program to be upgraded exists on your "
       L"computer and that you have the correct upgrade patch."},
      {1643, L"The patch package is not permitted by system policy."},
      {1641,
       L"The installation ended with exit code 1641. For its meaning, see the list of Windows Installer error codes at "
       L"https://learn.microsoft.com/en-us/windows/win32/msi/error-codes"},
      {0xFFFFFFFF,
       L"The installation ended with exit code -1. For its meaning, see the list of Windows Installer error codes at "
       L"https://learn.microsoft.com/en-us/windows/win32/msi/error-codes"},
  };
  // A code with no text of its own gets the general line with its number. The number is printed as
  // signed, so 0xFFFFFFFF appears as -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    // A script is used because setup waits for it, so its exit code is known. Packages and other
    // programs are started without waiting.
    ProductMedium medium("install.vbs", L"");
    medium.m.WithProgram(L"cscript.exe", Exits(c.exitCode));
    medium.app.InstallTheProduct();
    // The whole log is compared, so for exit code 0 this also proves that no further line follows.
    // The ERROR line comes from InstallProduct, one level below the origin of the other lines.
    Text log = Opening(L"") + Line(L"INFO", L"InstallTheProduct", L"Installation path C:\\Media\\install.vbs");
    if (!c.message.empty()) log += Line(L"ERROR", L"InstallProduct", c.message);
    EXPECT_EQ(medium.m.ReadStepLog(kLog), log);
    EXPECT_EQ(medium.Boxes(), std::vector<json>{}) << "nothing is shown";
  }
}

TEST(ProductInstallation, WhatStartsNothingIsLoggedAndAFailureIsShownEvenInASilentRun) {
  const Text kLongName = Text(260, L'p') + L".msi";
  const Text kLongPath = L"C:\\Media\\" + kLongName;
  const Text kTooLong =
      L"The path of the product installer is longer than 259 characters, so it cannot be started:\n" + kLongPath;
  const Text kCannotStart = L"Unable to install \"C:\\Media\\ProductSetup.exe\" /quiet.\nDo you want to continue?";
  struct Case {
    const char* what;
    std::string installationPath;
    Text arguments;
    bool xmlToo;  // a ruvuvara.xml with its own DisplayName
    Text logAfterOpening;
    std::vector<json> boxes;
  } cases[] = {
      {"no product", "", L" /s", false, L"", {}},
      {"prerequisites only",
       "Product.msi",
       L" /s /InstallOnlyPrerequisite",
       true,
       Line(L"INFO", L"InstallTheProduct",
            L"Skip Product Installation because of commannd line param  /quiet /InstallOnlyPrerequisite"),
       {}},
      {"installer cannot start",
       "ProductSetup.exe",
       L" /s",
       true,
       Line(L"INFO", L"InstallTheProduct", L"Installation path C:\\Media\\ProductSetup.exe") +
           Line(L"INFO", L"InstallTheProduct", L"Setup waits for the product installer to end.") +
           Line(L"INFO", L"InstallTheProduct", kCannotStart),
       {{os::sim::ToUtf8(kCannotStart), "Ini Product", 0}}},
      {"path longer than its buffer",
       os::sim::ToUtf8(kLongName),
       L"",
       false,
       Line(L"INFO", L"InstallTheProduct", L"Installation path " + kLongPath) +
           Line(L"INFO", L"InstallTheProduct", L"Setup waits for the product installer to end.") +
           Line(L"INFO", L"InstallTheProduct", kTooLong),
       {{os::sim::ToUtf8(kTooLong), "Ini Product", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProductMedium medium(c.installationPath, c.arguments);
    medium.app.m_cmdInfo.m_bInteractive = false;
    if (c.xmlToo) {
      // The xml file's path replaces the ini file's; its caption does not.
      medium.m.WithFile(L"C:\\Media\\ruvuvara.xml",
                        "<Prerequisites><Product><DisplayName>Xml Product</DisplayName><InstallationPath>" +
                            c.installationPath + "</InstallationPath></Product></Prerequisites>");
    }
    medium.m.WithInstaller(L"C:\\Media\\ProductSetup.exe").WithProgram(L"C:\\Media\\ProductSetup.exe", Exits(0, true));
    medium.app.InstallTheProduct();
    EXPECT_EQ(medium.m.ReadStepLog(kLog), Opening(c.arguments) + c.logAfterOpening);
    EXPECT_EQ(medium.Boxes(), c.boxes);
    if (c.boxes.empty()) {
      EXPECT_TRUE(medium.Starts().empty());
    }
  }
}

}  // namespace
