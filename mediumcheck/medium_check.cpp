/*
 * Checks a medium in two stages and gathers the findings of both in one list. CheckMedium first
 * reads the configuration files and the tree, then makes a dry run on each machine in parallel and
 * draws further findings from the run records. The records also overrule the first stage on
 * whether the xml file can be parsed. A configuration file that is too large ends the check before
 * the runs. FindingsOfRuns groups machines that share a problem, so one cause gives one finding
 * that names them all.
 */
#include "medium_check.h"

#include <algorithm>
#include <map>

#include "config_findings.h"
#include "config_size.h"
#include "dry_run.h"
#include "entry_lines.h"
#include "installer_hashes.h"
#include "medium_links.h"
#include "medium_text.h"
#include "missing_installers.h"
#include "parallel_runs.h"
#include "refused_systems.h"
#include "setup_codes.h"
#include "shipped_programs.h"

namespace {

// The exit codes of a run that did what it should: done, done with a restart left for
// later, restarting to resume, or a system the medium itself refuses.
bool EndsWell(std::int64_t exitCode) {
  // The findings of runs hang on this test: a run that ends well gives no run-fails error, and its
  // failing prerequisites become warnings instead. A refused system counts as a good end, so it is
  // reported just when all machines refuse.
  return exitCode == kRunFinishedExitCode || exitCode == SetupCode(RunEvent::RestartNeeded) ||
         exitCode == SetupCode(RunEvent::RestartStarted) || exitCode == SetupCode(RunEvent::PlatformUnsupported);
}

// The runs decide whether the system's parser takes ruvuvara.xml: each run's record
// says whether it could use it. Where the reading here disagrees, the runs are right.
void AgreeWithTheRunsOnTheXmlFile(const CheckOptions& options, CheckResults& results) {
  if (ConfigurationFile(options.medium, "xml").empty()) return;
  // Both can become true, as machines may differ in whether their parser takes the file. Then a
  // finding made here stays, and a missing one is added: one refusal is enough for an error.
  bool read = false, refused = false;
  for (const auto& run : results.runs) {
    refused = refused || run.xmlFile == "malformed";
    read = read || run.xmlFile == "parsed";
  }
  auto& findings = results.findings;
  auto isParse = [](const Finding& f) { return f.code == "malformed-xml" || f.code == "encoding"; };
  const bool foundHere = std::any_of(findings.begin(), findings.end(), isParse);
  // Dropping the findings takes at least one run that parsed the file and none that refused it.
  // Runs that record neither leave the findings as they are.
  if (read && !refused && foundHere) {
    findings.erase(std::remove_if(findings.begin(), findings.end(), isParse), findings.end());
  } else if (refused && !foundHere) {
    findings.push_back({Severity::Error, "malformed-xml", ConfigurationFile(options.medium, "xml").filename().string(),
                        0, "",
                        "the system's parser refuses the file (the runs log the format message): every xml "
                        "setting reads as empty, no xml prerequisite is defined, and the run ends with " +
                            SetupCodeText(RunEvent::ConfigurationUnusable),
                        "correct the file (an XML editor with docs/ruvuvara.xsd shows where)"});
  }
}

// The log entry that tells why `cause` failed: the first error entry that holds its
// detail's first line, else the run's last error entry. Line breaks read as blanks.
std::string LogLineSayingWhy(const MachineRun& run, const PrerequisiteOutcome& cause) {
  // Without a line break, find gives npos and substr keeps the whole detail.
  const std::string detail = cause.detail.substr(0, cause.detail.find('\n'));
  std::string last;
  for (const auto& entry : run.logMessages) {
    if (entry.rfind("ERROR: ", 0) != 0) continue;
    std::string flat = entry;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    // An empty detail would be found in any entry, so it is left out of the match and the last
    // error entry is the answer.
    if (!detail.empty() && flat.find(detail) != std::string::npos) return flat;
    last = flat;
  }
  // Empty when the run logged no error entry; the caller then leaves the log out of its message.
  return last;
}

// One dry run on each machine, several at once; the runs in the machines' order. A run
// that cannot be made is a run with its problem (DryRun), and the others go on.
std::vector<MachineRun> DryRunsOnEachMachine(const DryRunSettings& settings, const std::vector<MachineProfile>& machines,
                                             const std::function<void(const std::string&)>& progress) {
  // The vector has its full size before the workers start. Each run writes its own element, so no
  // element moves and the order is that of the machines, whichever run is done first.
  std::vector<MachineRun> runs(machines.size());
  const std::string total = std::to_string(machines.size());
  const unsigned workers = DryRunWorkers();
  // With fewer machines than workers, the machine count is what runs at once.
  progress("dry runs on " + total + " machines, " + std::to_string(std::min<std::size_t>(workers, machines.size())) +
           " at once");
  ForEachInParallel(
      machines.size(), workers,
      [&](std::size_t i) { runs[i] = DryRun(settings, machines[i]); },
      [&](std::size_t done, std::size_t i) {
        progress("dry runs " + std::to_string(done) + "/" + total + " done: " + machines[i].title);
      });
  return runs;
}

}  // namespace

std::vector<Finding> FindingsOfRuns(const std::vector<MachineRun>& runs, const InstallerFolders& folders,
                                    const std::filesystem::path& medium) {
  std::vector<Finding> findings = FindMissingInstallers(runs, folders, medium);
  // Per prerequisite: refused installers, missing ones nothing installs, and failures
  // the run goes on after.
  Gathered refused, failing, uninstallable;  // machines by prerequisite
  for (const auto& run : runs) {
    for (const auto& o : run.prerequisites) {
      // Refused and NothingInstalls count however the run ended. A refused installer that also
      // ends its run badly therefore shows up twice: here as changed-installer and below as the
      // cause of run-fails.
      if (o.state == PrerequisiteState::Refused) refused.Add(o.name, run.id);
      if (o.state == PrerequisiteState::NothingInstalls) uninstallable.Add(o.name, run.id);
      // A failure in a run that ends badly is left to run-fails below, which names it as the
      // cause.
      if (o.state == PrerequisiteState::Fails && EndsWell(run.exitCode)) failing.Add(o.name, run.id);
    }
  }
  // Checksums and installer entries are the xml file's, by the name the medium gives it.
  const std::filesystem::path xmlFile = ConfigurationFile(medium, "xml");
  // The usual name stands in when the medium has no xml file, so the finding still names a file.
  const std::string xmlName = xmlFile.empty() ? "ruvuvara.xml" : xmlFile.filename().string();
  for (const auto& name : refused.keys) {
    findings.push_back({Severity::Error, "changed-installer", xmlName, 0, name,
                        "the installer of " + name + " does not match its Sha256 element: setup refuses to start it "
                        "on " + Joined(refused.texts.at(name)),
                        "put the right file on the medium, or run medium-check --write-hashes if the file is right"});
  }
  for (const auto& name : uninstallable.keys) {
    findings.push_back({Severity::Error, "no-installer-fits", xmlName, 0, name,
                        name + " is missing on " + Joined(uninstallable.texts.at(name)) +
                            " and none of its installer entries fits there (language, architecture, system, warning "
                            "option): nothing installs it, and the product is installed without it",
                        "add an installer entry whose LCID, OSArch and OperatingSystems fit those machines, or give "
                        "the prerequisite itself an OSArch or SupportedOperatingSystems that leaves them out"});
  }
  for (const auto& name : failing.keys) {
    findings.push_back({Severity::Warning, "prerequisite-fails", "", 0, name,
                        name + " fails to install on " + Joined(failing.texts.at(name)) + ", though the run there ends well",
                        "see the prerequisite's detail in the machine's section of this report"});
  }
  // all_of is true for an empty list, so the check for no runs comes first. A run that could not
  // be made also keeps this finding away, since nothing is known of its machine.
  bool allRefused = !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const MachineRun& run) {
    return run.ran && run.exitCode == SetupCode(RunEvent::PlatformUnsupported);
  });
  if (allRefused) {
    findings.push_back({Severity::Error, "no-machine-accepted", "", 0, "",
                        "setup refuses every machine it was tried on (exit code " +
                            SetupCodeText(RunEvent::PlatformUnsupported) +
                            "): as written, the medium "
                            "installs nowhere",
                        "check SupportedOperatingSystems (its Condition is exact-case) and the MSXML 6 package for "
                        "systems before Windows Vista"});
  }
  // Runs that end badly for one cause (exit code, prerequisite and its failure): one
  // finding for all their machines.
  Gathered endedBy;  // machines by cause
  // Filled just for causes with a failing prerequisite; a cause absent from it is placed at its
  // machines instead.
  std::map<std::string, std::string> failingOf;  // the failing prerequisite by cause
  for (const auto& run : runs) {
    // A run that could not be made has no exit code to judge, so it forms no group.
    if (!run.ran || EndsWell(run.exitCode)) continue;
    const PrerequisiteOutcome* cause = nullptr;
    for (const auto& o : run.prerequisites) {
      if (o.state == PrerequisiteState::Fails || o.state == PrerequisiteState::Refused) {
        // The first failed or refused prerequisite in the record's order is taken as the cause;
        // later ones are not named.
        cause = &o;
        break;
      }
    }
    // This text is both the end of the message and the key the machines are grouped by. Two
    // machines with the same exit code but different log lines thus give two findings.
    std::string text = "exit code " + std::to_string(run.exitCode) +
                       (run.exitMeaning.empty() ? "" : " (" + run.exitMeaning + ")");
    if (cause) {
      const std::string line = LogLineSayingWhy(run, *cause);
      // The whole detail is sought here, though LogLineSayingWhy matches its first line alone. If
      // the log line already holds the detail, it is quoted by itself. A detail of several lines
      // is not found in the flattened entry, so the message then gives both the detail and the log
      // line.
      if (!line.empty() && line.find(cause->detail) != std::string::npos) {
        text += "; " + cause->name + " fails, as the log says: \"" + line + "\"";
      } else {
        text += "; " + cause->name + " fails: " + cause->detail + (line.empty() ? "" : "; the log says \"" + line + "\"");
      }
      // The key contains the prerequisite's name, so runs that share a key share this value.
      failingOf[text] = cause->name;
    }
    endedBy.Add(text, run.id);
  }
  for (const auto& cause : endedBy.keys) {
    const auto& machines = endedBy.texts.at(cause);
    // Where one prerequisite fails, the finding is about it; the message names the machines.
    const std::string where = failingOf.count(cause) ? failingOf.at(cause) : Joined(machines);
    findings.push_back({Severity::Error, "run-fails", "", 0, where,
                        "a silent run on " + Joined(machines) + " ends with " + cause,
                        "mend what the log line names (a missing-installer finding names a missing file and where it "
                        "belongs), then check again"});
  }
  return findings;
}

std::vector<Finding> FindingsOfMediumFiles(const std::filesystem::path& medium,
                                           const std::vector<MachineProfile>& machines) {
  // The size check comes first and returns at once, so the steps below do not read an oversized
  // file.
  std::vector<Finding> findings = FindOversizedConfiguration(medium);
  if (!findings.empty()) return findings;
  findings = FindConfigurationProblems(medium);
  for (auto more : {FindLinksOutOfMedium(medium), FindRefusedTargets(medium, machines)}) {
    findings.insert(findings.end(), more.begin(), more.end());
  }
  return findings;
}

CheckResults CheckMedium(const CheckOptions& options, const std::function<void(const std::string&)>& progress) {
  CheckResults results;
  results.medium = options.medium.string();
  // Checksums are written before anything is read, so the findings and the dry runs below see the
  // new ones.
  if (options.writeHashes) {
    const std::filesystem::path xmlFile = ConfigurationFile(options.medium, "xml");
    progress("writing installer checksums into " + (xmlFile.empty() ? "ruvuvara.xml" : xmlFile.filename().string()));
    WrittenHashes hashes = WriteInstallerHashes(options.medium);
    results.hashesFile = hashes.file;
    results.hashesFileChanged = hashes.changed;
    results.hashesWritten = std::move(hashes.lines);
  }
  progress("reading the configuration files");
  results.findings = FindingsOfMediumFiles(options.medium, options.machines);
  // This runs even after an oversized configuration file was found, so the report can hold both
  // kinds of finding.
  auto shipped = FindMissingShippedPrograms(options.medium);
  results.findings.insert(results.findings.end(), shipped.begin(), shipped.end());
  // The finding is sought by its code, because the list may hold others by now. Returning here
  // leaves the list of runs empty.
  if (std::any_of(results.findings.begin(), results.findings.end(),
                  [](const Finding& f) { return f.code == "configuration-too-large"; })) {
    progress("no dry run: a configuration file is too large to read");
    return results;
  }
  DryRunSettings settings{options.medium, options.setupProgram, options.arguments};
  results.runs = DryRunsOnEachMachine(settings, options.machines, progress);
  // Needs the finished run records, and edits the findings made before the runs.
  AgreeWithTheRunsOnTheXmlFile(options, results);
  auto fromRuns = FindingsOfRuns(results.runs, MediumFolders(options.medium), options.medium);
  results.findings.insert(results.findings.end(), fromRuns.begin(), fromRuns.end());
  // Comes last, so that the list it is given includes the findings drawn from the runs.
  PlaceAtConfigurationEntries(results.findings, results.runs, options.medium);
  return results;
}
