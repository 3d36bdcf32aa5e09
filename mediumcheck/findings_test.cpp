// One small inline medium per finding code (and per severity, where the catalogue allows
// both): each row is a medium with one mistake, and its check finds exactly that code, at
// its file and line, with a fix that names what was meant. The codes of the dry runs come
// from runs written here as data. Every code of the catalogue must have its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "check_results.h"
#include "config_findings.h"
#include "config_size.h"
#include "finding_catalogue.h"
#include "inline_medium.h"
#include "machine_profiles.h"
#include "medium_check.h"
#include "refused_systems.h"
#include "shipped_programs.h"

namespace {

// Where the finding comes from: the configuration files (read as the check reads them
// before the runs, with the built-in machines), the programs of the medium's top folder,
// or the dry runs of `Row::runs`.
enum class Source { Files, Programs, Runs };

struct Row {
  std::string code;
  Severity severity;
  std::string ini;  // "" for no ini file (ruvuvara.ini unless named otherwise)
  std::string xml;  // "" for no xml file
  std::string at;   // "file:line" of the finding ("" and 0 where it has none)
  std::string fix;  // a text its fix holds
  Source source = Source::Files;
  std::vector<MachineRun> runs = {};
  std::map<std::string, std::string> links = {};   // symbolic links of the top folder: name, target
  std::map<std::string, std::string> beside = {};  // further files of the top folder
};

// A prerequisite with a name and a search mechanism, and `lines` as its lines 5 and on.
std::string Prerequisite(const std::string& lines) {
  return "<Prerequisites>\n"
         "  <Prerequisite>\n"
         "    <Name>R</Name>\n"
         "    <SearchMechanism>REGISTRYCHECK</SearchMechanism>\n" +
         lines +
         "  </Prerequisite>\n"
         "</Prerequisites>\n";
}

// A prerequisite whose one entry of `list` has `fields` on line 7 (the entry on line 6).
std::string OneEntry(const std::string& list, const std::string& entry, const std::string& fields) {
  return Prerequisite("    <" + list + ">\n      <" + entry + ">\n        " + fields + "\n      </" + entry + ">\n    </" +
                      list + ">\n");
}
std::string RegKey(const std::string& fields) { return OneEntry("RegKeys", "RegKey", fields); }
std::string Installer(const std::string& fields) { return OneEntry("Installers", "Installer", fields); }

// The product's systems list of one entry, on line 3.
std::string ProductSystem(const std::string& major, const std::string& minor, const std::string& condition) {
  return "<Prerequisites>\n  <SupportedOperatingSystems>\n    <OperatingSystem><Name>S</Name><MajorVersion>" + major +
         "</MajorVersion><MinorVersion>" + minor + "</MinorVersion><Condition>" + condition +
         "</Condition></OperatingSystem>\n  </SupportedOperatingSystems>\n</Prerequisites>\n";
}

// [Prerequisites] of `count` lines of 11 characters ("0001=msxml6"), from line 2 on.
std::string LongPrerequisitesSection(int count) {
  std::string text = "[Prerequisites]\n";
  for (int i = 1; i <= count; ++i) {
    std::string key = std::to_string(i);
    text += std::string(4 - key.size(), '0') + key + "=msxml6\n";
  }
  return text;
}

// RegKeys of `count` entries, one a line from line 6 on.
std::string ManyRegKeys(int count) {
  std::string lines = "    <RegKeys>\n";
  for (int i = 1; i <= count; ++i) {
    lines += "      <RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R\\" + std::to_string(i) + "</Key></RegKey>\n";
  }
  return Prerequisite(lines + "    </RegKeys>\n");
}

// A run on one machine that was made and ended with `exitCode`.
MachineRun RunThatEnded(const std::string& id, std::int64_t exitCode, std::vector<PrerequisiteOutcome> prerequisites = {},
               std::vector<StartedCommand> commands = {}) {
  MachineRun run;
  run.id = id;
  run.title = id;
  run.ran = true;
  run.exitCode = exitCode;
  run.prerequisites = std::move(prerequisites);
  run.commands = std::move(commands);
  return run;
}

PrerequisiteOutcome Outcome(PrerequisiteState state, const std::string& detail = "") { return {"R", state, detail, "xml", "R"}; }

std::vector<Row> Rows() {
  const std::string product = "<Prerequisites>\n  <Product>\n    ";
  const std::string productEnd = "\n  </Product>\n</Prerequisites>\n";
  StartedCommand lacking;
  lacking.commandLine = R"(msiexec.exe /i "C:\Medium\prereqs\r.msi" /qn)";
  lacking.result = "exit code 0";
  lacking.prerequisite = "R";
  lacking.missing = {R"(prereqs\r.msi)"};
  return {
      // ruvuvara.ini
      {"unknown-identifier", Severity::Error, "[Prerequisites]\n1=msxm6\n", "", "ruvuvara.ini:2", "\"msxml6\""},
      // 2,730 lines of 12 characters with their terminators, and the closing one, fill
      // 32,761 of the 32,767; the next line does not fit.
      {"section-too-long", Severity::Error, LongPrerequisitesSection(2731), "", "ruvuvara.ini:2732", "shorten"},
      {"utf8-byte-order-mark", Severity::Error, "\xEF\xBB\xBF[Prerequisites]\n1=msxml6\n", "", "ruvuvara.ini:1",
       "without a byte-order mark"},
      {"jre-version", Severity::Warning, "[Prerequisites]\n1=JRE 1.6\n", "", "ruvuvara.ini:2", "\"jre1.6\""},
      {"section-repeated", Severity::Warning, "[Prerequisites]\n1=msxml6\n\n[Prerequisites]\n2=dotnet20\n", "",
       "ruvuvara.ini:4", "first [prerequisites]"},
      {"text-too-long", Severity::Warning, "[Product]\nDisplayName=" + std::string(1024, 'd') + "\n", "",
       "ruvuvara.ini:2", "at most 1023 characters"},
      // ruvuvara.xml
      {"encoding", Severity::Error, "",
       "<?xml version=\"1.0\"?>\n<Prerequisites>\n  <Product><DisplayName>Caf\xE9</DisplayName></Product>\n"
       "</Prerequisites>\n",
       "ruvuvara.xml:3", "declare the encoding"},
      {"malformed-xml", Severity::Error, "",
       "<Prerequisites>\n  <Product>\n    <DisplayName>P</DisplayName>\n  </Produkt>\n</Prerequisites>\n",
       "ruvuvara.xml:4", "correct the file"},
      {"unknown-search-mechanism", Severity::Error, "",
       "<Prerequisites>\n  <Prerequisite>\n    <Name>R</Name>\n    <SearchMechanism>REGCHECK</SearchMechanism>\n"
       "  </Prerequisite>\n</Prerequisites>\n",
       "ruvuvara.xml:4", "\"REGISTRYCHECK\""},
      {"unknown-osarch", Severity::Warning, "", Prerequisite("    <OSArch>X64</OSArch>\n"), "ruvuvara.xml:5", "\"x64\""},
      {"unknown-root", Severity::Error, "",
       RegKey("<Root>HKLM</Root><Key>SOFTWARE\\R</Key><ValueName>V</ValueName><Type>REG_DWORD</Type>"),
       "ruvuvara.xml:7", "\"HKEY_LOCAL_MACHINE\""},
      {"unknown-type", Severity::Warning, "",
       RegKey("<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key><ValueName>V</ValueName><Type>reg_sz</Type>"),
       "ruvuvara.xml:7", "\"REG_SZ\""},
      {"unknown-condition", Severity::Error, "",
       RegKey("<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key><ValueName>V</ValueName><Type>REG_SZ</Type>"
              "<ExpectedValue>1.0</ExpectedValue><Condition>GE</Condition>"),
       "ruvuvara.xml:7", "\"GEQ\""},
      // A systems entry's Condition counts in exact case only.
      {"unknown-condition", Severity::Error, "", ProductSystem("6", "1", "geq"), "ruvuvara.xml:3", "\"GEQ\""},
      {"never-satisfied", Severity::Warning, "",
       RegKey("<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key><ValueName>V</ValueName><Type>REG_SZ</Type>"),
       "ruvuvara.xml:6", "give the entry an ExpectedValue"},
      {"installer-without-path", Severity::Warning, "", Installer("<OSArch>x64</OSArch>"), "ruvuvara.xml:6",
       "give the entry its Path"},
      {"installer-without-extension", Severity::Error, "", Installer("<Path>tools\\setup</Path>"), "ruvuvara.xml:7",
       "with its extension"},
      {"bad-checksum", Severity::Error, "", Installer("<Path>r.msi</Path><Sha256>1234</Sha256>"), "ruvuvara.xml:7",
       "--write-hashes"},
      // The 21st RegKey, on line 26.
      {"list-past-capacity", Severity::Warning, "", ManyRegKeys(21), "ruvuvara.xml:26", "at most 20 entries"},
      {"list-ends-early", Severity::Warning, "",
       Prerequisite("    <RegKeys>\n      <RegKey><Key>SOFTWARE\\NoRoot</Key></RegKey>\n"
                    "      <RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key></RegKey>\n    </RegKeys>\n"),
       "ruvuvara.xml:6", "give the entry its Root"},
      {"comment-in-list", Severity::Warning, "",
       Prerequisite("    <ProductCodes>\n      <!-- the codes -->\n      <ProductCode>{1}</ProductCode>\n"
                    "    </ProductCodes>\n"),
       "ruvuvara.xml:6", "outside <ProductCodes>"},
      {"xml-nothing-read", Severity::Error, "",
       "<?xml version=\"1.0\"?>\n<prerequisites>\n  <Product><InstallationPath>p.msi</InstallationPath></Product>\n"
       "</prerequisites>\n",
       "ruvuvara.xml:2", "write <Prerequisites>"},
      // LEQ 6.1 leaves out Windows 7 SP1 and Server 2008 R2 SP1.
      {"refused-target", Severity::Warning, "", ProductSystem("6", "1", "LEQ"), "ruvuvara.xml:3",
       "MajorVersion 6, MinorVersion 1 and Condition EQU"},
      {"blank-in-list", Severity::Warning, "",
       Prerequisite("    <SupportedOperatingSystems><OperatingSystem><Name>WinXP</Name><MajorVersion>5</MajorVersion>"
                    "<MinorVersion>1</MinorVersion><Condition>EQU</Condition></OperatingSystem>"
                    "</SupportedOperatingSystems>\n"
                    "    <Installers>\n      <Installer>\n"
                    "        <Path>r.msi</Path><OperatingSystems>WinXP, Win7</OperatingSystems>\n"
                    "      </Installer>\n    </Installers>\n"),
       "ruvuvara.xml:8", "\"WinXP,Win7\""},
      {"option-not-one", Severity::Warning, "", Prerequisite("    <Option><SkipInSilentMode>true</SkipInSilentMode></Option>\n"),
       "ruvuvara.xml:5", "write 1"},
      {"norestart-case", Severity::Warning, "",
       Prerequisite("    <CommandArguments><Silent>/q /NoRestart</Silent></CommandArguments>\n"), "ruvuvara.xml:5",
       "\"/q /norestart\""},
      {"dword-dotted", Severity::Error, "",
       RegKey("<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key><ValueName>V</ValueName><Type>REG_DWORD</Type>"
              "<ExpectedValue>4.5</ExpectedValue><Condition>GEQ</Condition>"),
       "ruvuvara.xml:7", "without dots"},
      {"unread-element", Severity::Warning, "",
       RegKey("<Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\R</Key><ExpectedVaule>1</ExpectedVaule>"),
       "ruvuvara.xml:7", "write <ExpectedValue>"},
      // Both files
      {"no-configuration", Severity::Error, "", "", ":0", "put ruvuvara.ini or ruvuvara.xml"},
      {"ini-xml-disagree", Severity::Warning, "[Product]\nDisplayName=Ini Name\n",
       product + "<DisplayName>Xml Name</DisplayName>" + productEnd, "ruvuvara.xml:3", "the same value in both files"},
      // The ini file names the product's installer and the xml file, which decides, none.
      {"ini-xml-disagree", Severity::Error, "[Product]\nInstallationPath=p.msi\n",
       "<Prerequisites>\n  <Product/>\n</Prerequisites>\n", "ruvuvara.ini:2", "the same value in both files"},
      {"folder-without-backslash", Severity::Warning, "[Product]\nPrerequisiteRelativePath=prereqs\n", "",
       "ruvuvara.ini:2", "\"prereqs\\\""},
      // 257 characters and setup's folder reach MAX_PATH.
      {"text-too-long", Severity::Error, "",
       product + "<InstallationPath>" + std::string(253, 'p') + ".msi</InstallationPath>" + productEnd,
       "ruvuvara.xml:3", "shorten the path"},
      // Larger than medium-check reads: that finding alone, and nothing of the file is read.
      {"configuration-too-large", Severity::Error, "", "<Prerequisites>" + std::string(kXmlFileLimit, ' '),
       "ruvuvara.xml:0", "some kilobytes"},
      // The medium's tree
      {"link-out-of-medium", Severity::Warning, "", Prerequisite(""), "system:0", "put the file or folder itself",
       Source::Files, {}, {{"system", "/usr/share"}}},
      // The medium's top folder
      {"setup-program-missing", Severity::Error, "[Prerequisites]\n1=msxml6\n", "", "Setup.exe:0", "copy Setup.exe",
       Source::Programs, {}, {}, {{"Reqscan.dll", ""}, {"Linkwait.bin", ""}}},
      {"shipped-file-missing", Severity::Warning, "[Prerequisites]\n1=msxml6\n", "", "Linkwait.bin:0",
       "copy Linkwait.bin", Source::Programs, {}, {}, {{"Setup.exe", ""}, {"Reqscan.dll", ""}}},
      // From the dry runs
      {"missing-installer", Severity::Error, "", "", "prereqs\\r.msi:0", "put the file at prereqs\\r.msi",
       Source::Runs, {RunThatEnded("7-sp1-x86", 0, {}, {lacking})}},
      {"changed-installer", Severity::Error, "", "", "ruvuvara.xml:0", "--write-hashes", Source::Runs,
       {RunThatEnded("7-sp1-x86", 0, {Outcome(PrerequisiteState::Refused, "The installer was changed.")})}},
      {"no-installer-fits", Severity::Error, "", "", "ruvuvara.xml:0", "add an installer entry", Source::Runs,
       {RunThatEnded("7-sp1-x64", 0, {Outcome(PrerequisiteState::NothingInstalls)}), RunThatEnded("7-sp1-x86", 0)}},
      {"prerequisite-fails", Severity::Warning, "", "", ":0", "see the prerequisite's detail", Source::Runs,
       {RunThatEnded("7-sp1-x86", 0, {Outcome(PrerequisiteState::Fails, "Unable to install R.")})}},
      {"run-fails", Severity::Error, "", "", ":0", "mend what the log line names", Source::Runs,
       {RunThatEnded("7-sp1-x86", 1603, {Outcome(PrerequisiteState::Fails, "Unable to install R.")})}},
      {"no-machine-accepted", Severity::Error, "", "", ":0", "SupportedOperatingSystems", Source::Runs,
       {RunThatEnded("xp-sp3-x86", 1633), RunThatEnded("7-sp1-x86", 1633)}},
  };
}

std::string Key(Severity severity, const std::string& code, const std::string& at) {
  return std::string(severity == Severity::Error ? "error " : "warning ") + code + " " + at;
}

// The findings of the row's medium, as the check finds them, with its files named
// `stem`.ini and `stem`.xml.
std::vector<Finding> FindingsOf(const Row& row, const std::string& stem) {
  std::map<std::string, std::string> files;
  if (!row.ini.empty()) files[stem + ".ini"] = row.ini;
  if (!row.xml.empty()) files[stem + ".xml"] = row.xml;
  files.insert(row.beside.begin(), row.beside.end());
  InlineMedium medium(files);
  if (row.source == Source::Runs) return FindingsOfRuns(row.runs, MediumFolders(medium.Folder()), medium.Folder());
  for (const auto& [name, target] : row.links) std::filesystem::create_symlink(target, medium.Folder() / name);
  if (row.source == Source::Programs) return FindMissingShippedPrograms(medium.Folder());
  return FindingsOfMediumFiles(medium.Folder(), BuiltInMachines());
}

// The row's medium has exactly the row's finding, whose fix holds the row's text.
void ExpectOnlyItsFinding(const Row& row, const std::string& stem = "ruvuvara") {
  SCOPED_TRACE(Key(row.severity, row.code, row.at));
  const std::vector<Finding> findings = FindingsOf(row, stem);
  std::vector<std::string> keys;
  for (const auto& f : findings) keys.push_back(Key(f.severity, f.code, f.file + ":" + std::to_string(f.line)));
  EXPECT_EQ(keys, std::vector<std::string>{Key(row.severity, row.code, row.at)});
  if (findings.size() != 1) return;
  EXPECT_FALSE(findings[0].message.empty());
  EXPECT_NE(findings[0].fix.find(row.fix), std::string::npos) << findings[0].fix;
}

TEST(Findings, EachRowsMediumHasExactlyItsFindingAtItsFileAndLine) {
  for (const auto& row : Rows()) ExpectOnlyItsFinding(row);
}

// `text` with each line ended by `end` instead of a line feed.
std::string WithLineEnds(const std::string& text, const std::string& end) {
  std::string result;
  for (char c : text) result += c == '\n' ? end : std::string(1, c);
  return result;
}

// An ASCII `text` as UTF-16LE with its byte-order mark.
std::string Utf16Le(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

// A finding's line is the line an editor shows, whatever ends the lines and however the
// file is encoded.
TEST(Findings, LinesAreCountedAsAnEditorCountsThem) {
  const std::string ini = "[Product]\nDisplayName=P\n[Prerequisites]\n1=msxm6\n";
  const std::string xml = Prerequisite("    <OSArch>X64</OSArch>\n");
  const Row rows[] = {
      {"unknown-identifier", Severity::Error, WithLineEnds(ini, "\r\n"), "", "ruvuvara.ini:4", "\"msxml6\""},
      {"unknown-identifier", Severity::Error, Utf16Le(WithLineEnds(ini, "\r\n")), "", "ruvuvara.ini:4", "\"msxml6\""},
      {"unknown-osarch", Severity::Warning, "", WithLineEnds(xml, "\r\n"), "ruvuvara.xml:5", "\"x64\""},
      // A carriage return alone ends a line of XML too.
      {"unknown-osarch", Severity::Warning, "", WithLineEnds(xml, "\r"), "ruvuvara.xml:5", "\"x64\""},
      {"unknown-osarch", Severity::Warning, "", Utf16Le(WithLineEnds(xml, "\r\n")), "ruvuvara.xml:5", "\"x64\""},
  };
  for (const auto& row : rows) ExpectOnlyItsFinding(row);
}

// A code of the catalogue without a row here fails: a new code comes with its medium.
TEST(Findings, EveryCodeOfTheCatalogueHasARowForEachSeverityItAllows) {
  const std::vector<Row> rows = Rows();
  for (const auto& kind : FindingCatalogue()) {
    for (Severity severity : {Severity::Error, Severity::Warning}) {
      if (!Allows(kind, severity)) continue;
      const bool hasRow = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
        return row.code == kind.code && row.severity == severity;
      });
      EXPECT_TRUE(hasRow) << kind.code << " has no row of severity " << (severity == Severity::Error ? "error" : "warning");
    }
  }
}

// Setup reads Setup.ini and Setup.xml when the medium has no ruvuvara.ini or
// ruvuvara.xml, and finds each name in any case: a finding names the file the medium has.
TEST(Findings, EachFindingNamesTheFileAsTheMediumNamesIt) {
  const std::vector<MachineRun> changed = {RunThatEnded("7-sp1-x86", 0, {Outcome(PrerequisiteState::Refused)})};
  const std::vector<MachineRun> noFit = {RunThatEnded("7-sp1-x86", 0, {Outcome(PrerequisiteState::NothingInstalls)})};
  const std::string xml = Prerequisite("");
  for (const std::string stem : {"Setup", "RUVUVARA"}) {
    const Row rows[] = {
        {"unknown-identifier", Severity::Error, "[Prerequisites]\n1=msxm6\n", "", stem + ".ini:2", "\"msxml6\""},
        {"unknown-osarch", Severity::Warning, "", Prerequisite("    <OSArch>X64</OSArch>\n"), stem + ".xml:5", "\"x64\""},
        {"changed-installer", Severity::Error, "", xml, stem + ".xml:0", "--write-hashes", Source::Runs, changed},
        {"no-installer-fits", Severity::Error, "", xml, stem + ".xml:0", "add an installer entry", Source::Runs, noFit},
    };
    for (const auto& row : rows) ExpectOnlyItsFinding(row, stem);
  }
}

}  // namespace
