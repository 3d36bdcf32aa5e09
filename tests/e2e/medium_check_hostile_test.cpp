// medium-check on media someone else made, tried as an attacker would: links that lead
// out of the medium or over another medium's file, files too large to read, texts with
// terminal escapes and Markdown in them, and a run stopped by a signal. Each case starts
// the real medium-check and looks at what it wrote, what it left and its exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kMedia = RUVUVARA_FIXTURES_DIR "/media";
constexpr char kUsageLine[] = "usage: medium-check";

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder of this test process, removed when the case ends.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("medium-check-hostile-" + std::to_string(getpid()) + "-" + name)) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

struct Ended {
  int status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out, err;
};

// Starts `program` with `arguments`, its output in files of `folder`; the child's id.
pid_t Start(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& folder) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, args.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

Ended Finish(pid_t child, const fs::path& folder) {
  int status = 0;
  Ended ended;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ended.out = Slurp(folder / "out");
  ended.err = Slurp(folder / "err");
  return ended;
}

Ended RunChecker(const std::vector<std::string>& arguments, const fs::path& program = RUVUVARA_MEDIUM_CHECK_PROGRAM) {
  TempFolder output("output");
  return Finish(Start(program, arguments, output.path()), output.path());
}

json Report(const Ended& ended) {
  json report = json::parse(ended.out, nullptr, false);
  if (report.is_discarded()) {
    ADD_FAILURE() << "no JSON report: " << ended.err;
    return json::object();
  }
  return report;
}

std::vector<std::string> FindingsOf(const json& report, const std::string& code) {
  std::vector<std::string> files;
  for (const auto& f : report.value("findings", json::array())) {
    if (f["code"] == code) files.push_back(f["severity"].get<std::string>() + " " + f["file"].get<std::string>());
  }
  return files;
}

// A copy of medium-check in `tools` with a stand-in `setup` beside it: a shell script
// of `body`, which finds the run's machine profile in $RUVUVARA_MACHINE.
fs::path WithStandInSetup(const TempFolder& tools, const std::string& body) {
  fs::copy_file(RUVUVARA_MEDIUM_CHECK_PROGRAM, tools / "medium-check");
  std::ofstream(tools / "setup") << "#!/bin/sh\n" << body;
  fs::permissions(tools / "setup", fs::perms::owner_all);
  return tools / "medium-check";
}

// --write-hashes writes ruvuvara.xml itself or nothing: never through a link (to another
// medium's file, say), never over a file its owner made read-only; and it names the file.
TEST(MediumCheckHostile, WriteHashesWritesOnlyTheMediumsOwnWritableFileAndNamesIt) {
  TempFolder other("other-medium"), medium("linked-xml");
  fs::copy(kMedia / "incomplete", other.path(), fs::copy_options::recursive);
  fs::copy(kMedia / "incomplete", medium.path(), fs::copy_options::recursive);
  const std::string theirs = Slurp(other / "ruvuvara.xml");
  fs::remove(medium / "ruvuvara.xml");
  fs::create_symlink(other / "ruvuvara.xml", medium / "ruvuvara.xml");
  Ended linked = RunChecker({medium.path().string(), "--write-hashes", "--format", "json"});
  EXPECT_EQ(linked.status, 2);
  EXPECT_NE(linked.err.find("ruvuvara.xml is a symbolic link"), std::string::npos) << linked.err;
  EXPECT_EQ(linked.err.find(kUsageLine), std::string::npos) << "the arguments were right";
  EXPECT_EQ(Slurp(other / "ruvuvara.xml"), theirs) << "the other medium's file is untouched";
  EXPECT_TRUE(fs::is_symlink(medium / "ruvuvara.xml"));
  // A link's target is the medium's text too: its escape sequence reaches no terminal.
  fs::remove(medium / "ruvuvara.xml");
  fs::create_symlink("evil\x1b[2K\r.xml", medium / "ruvuvara.xml");
  Ended escaped = RunChecker({medium.path().string(), "--write-hashes"});
  EXPECT_EQ(escaped.status, 2);
  EXPECT_NE(escaped.err.find("(to evil\\x1b[2K\\r.xml)"), std::string::npos) << escaped.err;
  EXPECT_EQ(escaped.err.find_first_of("\x1b\r"), std::string::npos);

  TempFolder locked("read-only-xml");
  fs::copy(kMedia / "incomplete", locked.path(), fs::copy_options::recursive);
  const std::string before = Slurp(locked / "ruvuvara.xml");
  fs::permissions(locked / "ruvuvara.xml", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Ended readOnly = RunChecker({locked.path().string(), "--write-hashes"});
  EXPECT_EQ(readOnly.status, 2);
  EXPECT_NE(readOnly.err.find("ruvuvara.xml is read-only"), std::string::npos) << readOnly.err;
  EXPECT_EQ(readOnly.err.find(kUsageLine), std::string::npos);
  EXPECT_EQ(Slurp(locked / "ruvuvara.xml"), before);
  EXPECT_EQ(fs::status(locked / "ruvuvara.xml").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  TempFolder named("named-xml");
  fs::copy(kMedia / "incomplete", named.path(), fs::copy_options::recursive);
  fs::rename(named / "ruvuvara.xml", named / "RUVUVARA.xml");
  Ended written = RunChecker({named.path().string(), "--write-hashes", "--format", "json"});
  EXPECT_NE(written.err.find("medium-check: writing installer checksums into RUVUVARA.xml"), std::string::npos)
      << written.err;
  EXPECT_EQ(Report(written)["hashesFile"], "RUVUVARA.xml");
  Ended text = RunChecker({named.path().string(), "--write-hashes"});
  EXPECT_NE(text.out.find("  checksums: RUVUVARA.xml, unchanged\n"), std::string::npos) << text.out;
}

// A link whose target lies outside the medium folder is not followed, neither when the
// medium is read nor when it is mirrored for the runs: each is a warning with its path,
// and the runs lack what it names, as a copy of the medium would. A link within the
// medium is followed.
TEST(MediumCheckHostile, LinksOutOfTheMediumAreNamedAndNotFollowed) {
  TempFolder medium("links-out"), elsewhere("elsewhere");
  fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium.path(), fs::copy_options::recursive);
  fs::create_directories(elsewhere / "system");
  std::ofstream(elsewhere / "system" / "huge.bin") << "a system folder's file";
  std::ofstream(elsewhere / "private.key") << "secret";
  fs::create_directory_symlink(elsewhere / "system", medium / "system");
  fs::create_symlink(elsewhere / "private.key", medium / "private.key");
  fs::rename(medium / "prerequisites" / "SampleTools.msi", elsewhere / "SampleTools.msi");
  fs::create_symlink(fs::relative(elsewhere / "SampleTools.msi", medium / "prerequisites"),
                     medium / "prerequisites" / "SampleTools.msi");
  // Within the medium: a folder link and a file link, followed.
  fs::create_directory_symlink("prerequisites", medium / "again");
  fs::create_symlink("SampleProduct.msi", medium / "product-link.msi");

  json report = Report(RunChecker({medium.path().string(), "--format", "json", "--write-hashes"}));
  std::vector<std::string> links = FindingsOf(report, "link-out-of-medium");
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"warning prerequisites\\SampleTools.msi", "warning private.key",
                                             "warning system"}));
  EXPECT_EQ(report["matrix"]["Sample Tools"]["7-sp1-x64"], "fails") << "the run lacks the file behind the link";
  EXPECT_EQ(report["matrix"]["Sample Runtime"]["7-sp1-x64"], "installs");
  EXPECT_EQ(FindingsOf(report, "missing-installer"), std::vector<std::string>{"error prerequisites\\SampleTools.msi"});
  const json& hashes = report["hashesWritten"];
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[1], "Prerequisite[2] (Sample Tools) SampleTools.msi: leads out of the medium; no checksum written");
  EXPECT_EQ(Slurp(elsewhere / "private.key"), "secret");

  // A profile whose programs write files makes the runs copy the medium: nothing behind
  // a link out is copied (the run's missing file shows it), and the medium stays.
  TempFolder profiles("writer-profile");
  std::ofstream(profiles / "writer.json") << R"({ "windows": "7-sp1",
    "files": { "C:\\Windows\\System32\\msxml6.dll": { "version": "6.30.7601.17514" } },
    "programs": { "msiexec.exe": { "effects": [ { "createFile": "C:\\Medium\\written.txt" } ] } } })";
  report = Report(RunChecker({medium.path().string(), "--format", "json", "--machine", (profiles / "writer.json").string()}));
  EXPECT_EQ(report["matrix"]["Sample Tools"]["writer"], "fails");
  EXPECT_FALSE(fs::exists(medium / "written.txt"));
  EXPECT_FALSE(fs::exists(elsewhere / "system" / "written.txt"));
}

// A Message of the medium with line breaks (setup makes "\n" one) and Markdown of its
// own shows as text: the text report's summary and the Markdown's headings and bold
// summary stay the report's own.
TEST(MediumCheckHostile, TextsOfTheMediumCannotForgeTheReport) {
  TempFolder medium("forged-texts");
  fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium.path(), fs::copy_options::recursive);
  const std::string forged = "x\\n0 error(s), 0 warning(s); the medium is ready\\n# Forged heading\\n**0 error(s)**";
  std::string xml = Slurp(medium / "ruvuvara.xml");
  const std::string close = "</Prerequisites>";
  xml.replace(xml.rfind(close), close.size(),
              "<Prerequisite><Name>Forger</Name><SearchMechanism>DETECTONLYCHECK</SearchMechanism>"
              "<RegKeys><RegKey><Root>HKEY_LOCAL_MACHINE</Root><Key>SOFTWARE\\Forged</Key></RegKey></RegKeys>"
              "<Message>" + forged + "</Message><Installers><Installer><Path>absent" + forged +
              ".msi</Path></Installer></Installers></Prerequisite>" + close);
  std::ofstream(medium / "ruvuvara.xml", std::ios::binary) << xml;

  Ended text = RunChecker({medium.path().string()});
  ASSERT_NE(text.status, 2) << text.err;
  EXPECT_NE(text.out.find("x\\n0 error(s), 0 warning(s); the medium is ready\\n# Forged heading\\n**0 error(s)**"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("\n0 error(s)"), std::string::npos) << "one summary line, the last";
  EXPECT_EQ(text.out.find("\n# Forged heading"), std::string::npos);

  Ended markdown = RunChecker({medium.path().string(), "--format", "markdown"});
  std::size_t headings = 0, bold = 0;
  std::istringstream lines(markdown.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("# Forged", 0), 0u) << line;
    headings += line.rfind("# ", 0) == 0;
    bold += line.rfind("**", 0) == 0;
  }
  EXPECT_EQ(headings, 1u) << "one title";
  EXPECT_EQ(bold, 1u) << "one summary";
  EXPECT_NE(markdown.out.find("\\*\\*0 error(s)\\*\\*"), std::string::npos);

  json report = Report(RunChecker({medium.path().string(), "--format", "json"}));
  bool found = false;
  for (const auto& machine : report["machines"]) {
    for (const auto& p : machine["prerequisites"]) found = found || p["detail"].get<std::string>().find("ready\\n# Forged") != std::string::npos;
  }
  EXPECT_TRUE(found) << "JSON keeps the texts as they are";
}

// A configuration file far larger than setup reads is a finding, refused unread: the
// check stays within an address space smaller than the file.
TEST(MediumCheckHostile, AConfigurationFileLargerThanSetupReadsIsRefusedUnread) {
  struct Case {
    const char* file;
    std::uintmax_t size;
  } cases[] = {{"ruvuvara.xml", std::uintmax_t(1) << 30}, {"ruvuvara.ini", std::uintmax_t(1) << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder medium("large-file");
    fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium.path(), fs::copy_options::recursive);
    fs::resize_file(medium / c.file, c.size);  // sparse: no disk is used
    std::vector<std::string> arguments = {"-c", "ulimit -v 600000 2>/dev/null; exec \"$0\" \"$@\"",
                                          RUVUVARA_MEDIUM_CHECK_PROGRAM, medium.path().string(), "--format", "json"};
#if defined(RUVUVARA_SANITIZED)
    arguments[1] = "exec \"$0\" \"$@\"";  // the sanitizer's shadow memory needs more than the cap
#endif
    Ended ended = RunChecker(arguments, "/bin/sh");
    ASSERT_EQ(ended.status, 1) << ended.err;
    json report = Report(ended);
    EXPECT_EQ(FindingsOf(report, "configuration-too-large"), std::vector<std::string>{std::string("error ") + c.file});
    EXPECT_TRUE(report["machines"].empty()) << "no run reads the file either";
  }
}

// Every reason for exit code 2 is said; the usage follows only when the arguments were
// wrong.
TEST(MediumCheckHostile, EachReasonForExitCodeTwoIsSaidWithTheUsageOnlyForWrongArguments) {
  TempFolder scratch("exit-two");
  fs::create_directories(scratch / "no-xml");
  std::ofstream(scratch / "no-xml" / "ruvuvara.ini") << "[Product]\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
    bool usage;
  } cases[] = {
      {{}, "no medium folder given", true},
      {{RUVUVARA_SAMPLE_MEDIUM, "--bogus"}, "unknown argument --bogus", true},
      {{RUVUVARA_SAMPLE_MEDIUM, "--format"}, "--format needs a value", true},
      {{RUVUVARA_SAMPLE_MEDIUM, "--format", "html"}, "unknown format html", true},
      {{(scratch / "absent").string()}, "is not a folder", false},
      {{RUVUVARA_SAMPLE_MEDIUM, "--machine", (scratch / "none.json").string()}, "none.json", false},
      {{RUVUVARA_SAMPLE_MEDIUM, "--output", (scratch / "absent" / "report.txt").string()}, "cannot write", false},
      {{(scratch / "no-xml").string(), "--write-hashes"}, "no ruvuvara.xml", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Ended ended = RunChecker(c.arguments);
    EXPECT_EQ(ended.status, 2);
    EXPECT_NE(ended.err.find("medium-check: "), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find(c.reason), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find(kUsageLine) != std::string::npos, c.usage) << ended.err;
  }
}

// SIGINT or SIGTERM during the dry runs ends the processes of every run under way and
// removes their work folders; medium-check then ends with 128 + the signal's number. The
// setup beside this copy of medium-check is a stand-in that says where it runs (a file
// of its own for each run, since the runs go side by side) and then blocks.
TEST(MediumCheckHostile, ASignalEndsTheRunsProcessesAndRemovesTheWorkFolder) {
  struct Case {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    TempFolder tools("blocking-setup"), output("signal-output");
    const std::string said = (tools / "work-").string();
    const fs::path checkerProgram = WithStandInSetup(tools, "dirname \"$RUVUVARA_MACHINE\" > '" + said + "'$$.tmp\n"
                                                            "echo $$ >> '" + said + "'$$.tmp\n"
                                                            "mv '" + said + "'$$.tmp '" + said + "'$$\n"
                                                            "exec sleep 600\n");
    // The work folder and process of each run that said where it runs.
    auto runsSoFar = [&] {
      std::vector<std::pair<std::string, pid_t>> runs;
      for (const auto& entry : fs::directory_iterator(tools.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("work-", 0) != 0 || entry.path().extension() == ".tmp") continue;
        std::istringstream where(Slurp(entry.path()));
        std::pair<std::string, pid_t> run;
        std::getline(where, run.first);
        where >> run.second;
        runs.push_back(run);
      }
      return runs;
    };
    pid_t checker = Start(checkerProgram, {RUVUVARA_SAMPLE_MEDIUM}, output.path());
    ASSERT_GT(checker, 0);
    // Waits for a stand-in to start (a bound that only a broken build reaches).
    for (int i = 0; i < 6000 && runsSoFar().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(runsSoFar().empty());
    for (const auto& [work, setup] : runsSoFar()) EXPECT_TRUE(fs::is_directory(work)) << work;
    kill(checker, c.signal);
    Ended ended = Finish(checker, output.path());
    EXPECT_EQ(ended.status, c.status) << ended.err;
    for (const auto& [work, setup] : runsSoFar()) {
      const bool setupGone = kill(setup, 0) != 0;
      EXPECT_TRUE(setupGone) << "setup's process still runs";
      if (!setupGone) kill(setup, SIGKILL);
      EXPECT_FALSE(fs::exists(work)) << work;
    }
    EXPECT_NE(ended.err.find("stopped by"), std::string::npos) << ended.err;
  }
}

// A signal that comes after the last run has ended (while the findings and the report
// are made) stops medium-check as one during the runs does: no report, 128 + the signal.
// The stand-in setup of the one run sends it to medium-check and then ends.
TEST(MediumCheckHostile, ASignalAfterTheRunsEndsTheCheckWithoutAReport) {
  struct Case {
    const char* name;
    int signal;
    int status;
  } cases[] = {{"INT", SIGINT, 130}, {"TERM", SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tools("signalling-setup");
    const fs::path checker = WithStandInSetup(tools, std::string("kill -") + c.name + " $PPID\nexit 0\n");
    Ended ended = RunChecker({RUVUVARA_SAMPLE_MEDIUM, "--machines", "7-sp1-x64"}, checker);
    EXPECT_EQ(ended.status, c.status) << ended.err;
    EXPECT_EQ(ended.out, "");
    EXPECT_NE(ended.err.find("stopped by"), std::string::npos) << ended.err;
  }
}

}  // namespace

namespace {

// The mirror of a dry run holds hard links to the medium's files; only the files that
// the machine's profile writes (its files, what its programs' effects create) are
// copies of the run's own. A stand-in setup tells, while the run of that machine is
// under way, which files are the medium's own (the same inode; the other machines'
// mirrors, made side by side, link them too).
TEST(MediumCheckHostile, TheMirrorLinksTheMediumsFilesAndCopiesOnlyWhatTheProfileWrites) {
  TempFolder medium("mirrored"), tools("listing-setup"), profiles("writes-two");
  fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium.path(), fs::copy_options::recursive);
  std::ofstream(profiles / "writer.json") << R"({ "windows": "7-sp1",
    "files": { "C:\\Medium\\prerequisites\\SampleRuntime.msi": { "version": "1.0.0.0" } },
    "programs": { "msiexec.exe": { "effects": [ { "createFile": "sampleproduct.MSI" } ] } } })";
  const std::string listing = (tools / "listing").string();
  const fs::path checker = WithStandInSetup(
      tools, "grep -q createFile \"$RUVUVARA_MACHINE\" || exit 0\n"
             "cd \"$(dirname \"$RUVUVARA_MACHINE\")/C/Medium\" || exit 0\n"
             "for f in ruvuvara.ini ruvuvara.xml SampleProduct.msi prerequisites/SampleRuntime.msi "
             "prerequisites/SampleTools.msi; do\n"
             "  if [ \"$(stat -c %i \"$f\")\" = \"$(stat -c %i '" + medium.path().string() + "'/\"$f\")\" ]; then "
             "echo \"linked $f\"; else echo \"copied $f\"; fi\n"
             "done > '" + listing + "'\n");
  RunChecker({medium.path().string(), "--machine", (profiles / "writer.json").string()}, checker);
  EXPECT_EQ(Slurp(listing), "linked ruvuvara.ini\nlinked ruvuvara.xml\ncopied SampleProduct.msi\n"
                            "copied prerequisites/SampleRuntime.msi\nlinked prerequisites/SampleTools.msi\n");
}

// A run without an exit code says why: setup ended by a signal, or ended without one.
TEST(MediumCheckHostile, ARunWithoutAnExitCodeSaysHowSetupEnded) {
  struct Case {
    const char* body;
    const char* said;
  } cases[] = {{"kill -KILL $$\n", "setup was ended by signal 9"},
               {"exit 0\n", "setup ended without reporting an exit code"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    TempFolder tools("ending-setup");
    Ended ended = RunChecker({RUVUVARA_SAMPLE_MEDIUM, "--machines", "7-sp1-x64"}, WithStandInSetup(tools, c.body));
    EXPECT_EQ(ended.status, 2);
    EXPECT_NE(ended.err.find(std::string("no dry run on Windows 7 SP1 x64: ") + c.said), std::string::npos) << ended.err;
  }
}

// Each real folder of the medium is mirrored at its own place, also when a link met
// earlier in the walk leads to it, and the link shows the folder too (as a junction
// does on Windows).
TEST(MediumCheckHostile, TheMirrorHoldsEachFolderAtItsOwnPlaceAndThroughALinkToIt) {
  TempFolder medium("linked-folder"), tools("folder-listing-setup");
  fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium.path(), fs::copy_options::recursive);
  fs::create_directories(medium / "a");
  fs::create_directories(medium / "b");
  std::ofstream(medium / "b" / "file") << "in b";
  fs::create_directory_symlink("../b", medium / "a" / "lnk");  // "a" comes first in the walk
  const std::string listing = (tools / "listing").string();
  const fs::path checker = WithStandInSetup(
      tools, "cd \"$(dirname \"$RUVUVARA_MACHINE\")/C/Medium\" || exit 0\n"
             "for f in b/file a/lnk/file; do if [ -f \"$f\" ]; then echo \"has $f\"; else echo \"lacks $f\"; fi; done"
             " > '" + listing + "'\n");
  RunChecker({medium.path().string(), "--machines", "7-sp1-x64"}, checker);
  EXPECT_EQ(Slurp(listing), "has b/file\nhas a/lnk/file\n");
}

// Setup starts with standard input, output and error only: no file that medium-check
// or the runs beside this one have open.
TEST(MediumCheckHostile, SetupGetsNoOtherOpenFile) {
  TempFolder tools("fd-listing-setup");
  const std::string listing = (tools / "listing").string();
  const fs::path checker = WithStandInSetup(
      tools, "for fd in 3 4 5 6 7 8 9; do [ -e /proc/$$/fd/$fd ] && echo \"open $fd\"; done > '" + listing + "'\n");
  RunChecker({RUVUVARA_SAMPLE_MEDIUM, "--machines", "7-sp1-x64"}, checker);
  ASSERT_TRUE(fs::exists(listing));
  EXPECT_EQ(Slurp(listing), "");
}

// The run's copy of a file that the profile writes is made under a name of its own: a
// medium file named like the file and a suffix keeps its bytes.
TEST(MediumCheckHostile, TheCopyOfAWrittenFileNeverOverwritesAnotherMediumFile) {
  TempFolder medium("copy-name"), tools("quiet-setup"), profiles("writes-x");
  fs::copy(RUVUVARA_SAMPLE_MEDIUM, medium.path(), fs::copy_options::recursive);
  std::ofstream(medium / "X.exe") << "the program";
  std::ofstream(medium / "X.exe.medium-check-copy") << "the medium's own";
  std::ofstream(profiles / "writer.json") << R"({ "windows": "7-sp1",
    "files": { "C:\\Medium\\X.exe": { "version": "1.0.0.0" } } })";
  const fs::path checker = WithStandInSetup(tools, "exit 0\n");
  RunChecker({medium.path().string(), "--machines", "7-sp1-x64", "--machine", (profiles / "writer.json").string()},
             checker);
  EXPECT_EQ(Slurp(medium / "X.exe"), "the program");
  EXPECT_EQ(Slurp(medium / "X.exe.medium-check-copy"), "the medium's own");
}

}  // namespace
