// medium-check MEDIUM_FOLDER [--machines ID,...] [--machine PROFILE.json ...] [--args "..."]
//              [--format text|markdown|json|sarif] [--output FILE] [--write-hashes]
//              [--baseline FILE] [--write-baseline FILE]
// medium-check --list-machines
// Exit code 0: nothing wrong; 1: an error found (not accepted by the baseline); 2: the
// check could not run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "baseline.h"
#include "dry_run.h"
#include "framework/command_line_split.h"
#include "medium_check.h"
#include "os/sim/text.h"
#include "report.h"
#include "report_text.h"
#include "run_interruption.h"
#include "sarif_report.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: medium-check MEDIUM_FOLDER [--machines ID,...] [--machine PROFILE.json ...] [--args \"...\"]\n"
    "                    [--format text|markdown|json|sarif] [--output FILE] [--write-hashes]\n"
    "                    [--baseline FILE] [--write-baseline FILE]\n"
    "       medium-check --list-machines\n";

const char* const kFormats[] = {"text", "markdown", "json", "sarif"};

std::string Report(const std::string& format, const CheckResults& results) {
  if (format == "json") return JsonReport(results);
  if (format == "markdown") return MarkdownReport(results);
  if (format == "sarif") return SarifReport(results);
  return TextReport(results);
}

// Writes `text` to `file`; false when it cannot.
bool WriteFile(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Exit code 2 for arguments of the wrong form: the reason, then the usage.
int RefuseArguments(const std::string& reason) {
  std::cerr << "medium-check: " << reason << "\n" << kUsage;
  return 2;
}

// Exit code 2 for a check that could not run: what went wrong, alone. Texts of the
// medium in it show their control characters as escapes, as in the text report.
int Fail(const std::string& reason) {
  std::cerr << "medium-check: " << VisibleText(reason) << "\n";
  return 2;
}

// setup's arguments as a Windows command line would give them.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> arguments;
  // A command line begins with the program's name, so one is put in front for the splitter, and
  // the loop below skips it by starting at 1.
  auto parts = SplitCommandLine(L"setup " + os::sim::FromUtf8(text));
  for (std::size_t i = 1; i < parts.size(); ++i) arguments.push_back(os::sim::ToUtf8(parts[i]));
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  CheckOptions options;
  std::string format = "text";
  std::string output, baselineFile, newBaselineFile;
  std::optional<std::string> machineIds;
  bool listMachines = false;
  std::vector<fs::path> machineFiles;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (argument == "--machine" || argument == "--args" || argument == "--format" || argument == "--output" ||
        argument == "--machines" || argument == "--baseline" || argument == "--write-baseline") {
      const char* given = value(argument.c_str());
      if (given == nullptr) return RefuseArguments(argument + " needs a value");
      if (argument == "--machine") machineFiles.emplace_back(given);
      if (argument == "--args") options.arguments = SplitArguments(given);
      if (argument == "--format") format = given;
      if (argument == "--output") output = given;
      if (argument == "--machines") machineIds = given;
      if (argument == "--baseline") baselineFile = given;
      if (argument == "--write-baseline") newBaselineFile = given;
    } else if (argument == "--write-hashes") {
      options.writeHashes = true;
    } else if (argument == "--list-machines") {
      listMachines = true;
    } else if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (argument.rfind("--", 0) == 0 || !options.medium.empty()) {
      return RefuseArguments("unknown argument " + argument);
    } else {
      options.medium = argument;
    }
  }
  if (listMachines) {
    for (const auto& machine : BuiltInMachines()) std::cout << machine.id << "\t" << machine.title << "\n";
    return 0;
  }
  if (options.medium.empty()) return RefuseArguments("no medium folder given");
  if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats)) {
    return RefuseArguments("unknown format " + format);
  }
  std::error_code ec;
  if (!fs::is_directory(options.medium, ec)) return Fail(options.medium.string() + " is not a folder");
  // The Linux build of setup, installed beside this program.
  options.setupProgram = SetupBesideProgram("/proc/self/exe");
  if (options.setupProgram.empty()) return Fail("cannot find the folder of medium-check");
  if (access(options.setupProgram.c_str(), X_OK) != 0) {
    return Fail("setup is not beside medium-check (" + options.setupProgram.string() + ")");
  }
  AcceptedFindings accepted;
  try {
    options.machines = machineIds ? ChosenMachines(*machineIds) : BuiltInMachines();
    if (!baselineFile.empty()) accepted = ReadBaseline(baselineFile);
    for (const auto& file : machineFiles) {
      MachineProfile machine = LoadMachineFile(file);
      // Ids name the report's columns: a second of one name gets a number.
      const std::string id = machine.id;
      for (int n = 2; std::any_of(options.machines.begin(), options.machines.end(),
                                  [&](const MachineProfile& m) { return m.id == machine.id; });
           ++n) {
        machine.id = id + "-" + std::to_string(n);
      }
      options.machines.push_back(std::move(machine));
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  NoteInterruptions();
  CheckResults results;
  std::string report;
  try {
    results = CheckMedium(options, [](const std::string& line) { std::cerr << "medium-check: " << VisibleText(line) << "\n"; });
    if (!baselineFile.empty()) ApplyBaseline(results, accepted);
    report = Report(format, results);
    // A signal after the last run's wait (findings, report, or no runs at all) stops
    // the check as one during the runs does: no report.
    ThrowIfInterrupted();
  } catch (const Interrupted& e) {
    std::cerr << "medium-check: " << e.what() << "; the dry run's processes are ended and its work folder removed\n";
    return 128 + e.signal;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (output.empty()) {
    std::cout << report;
  } else if (!WriteFile(output, report)) {
    return Fail("cannot write " + output);
  }
  if (!newBaselineFile.empty() && !WriteFile(newBaselineFile, BaselineText(results.findings))) {
    return Fail("cannot write the baseline " + newBaselineFile);
  }
  for (const auto& run : results.runs) {
    if (!run.ran) {
      std::cerr << "medium-check: no dry run on " << VisibleText(run.title + ": " + run.problem) << "\n";
      return 2;
    }
  }
  return results.HasErrors() ? 1 : 0;
}
