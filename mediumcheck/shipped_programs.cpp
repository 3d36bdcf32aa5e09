/*
 * Looks in the medium's top folder for setup, the network wait tool and the detection library, and
 * returns a finding for each that is absent: an error for setup, warnings for the other two.
 * Setup's name comes from SetupProgramName rather than a constant, and it is worked out first
 * because the later fix texts use it too. The findings come in a fixed order, which the tests
 * compare.
 */
#include "shipped_programs.h"

#include "config_findings.h"
#include "medium_text.h"
#include "os/sim/text.h"
#include "restart_resume.h"

namespace fs = std::filesystem;

std::vector<Finding> FindMissingShippedPrograms(const fs::path& medium) {
  std::vector<Finding> findings;
  const std::string setup = SetupProgramName(medium);
  if (FileIgnoringCase(medium, setup).empty()) {
    std::string message = "the medium's top folder has no " + setup +
                          ": nothing on the medium starts the installation (the dry runs start a stand-in of it)";
    // One of the other programs may be setup under another name.
    std::vector<std::string> others;
    for (const auto& program : TopFolderPrograms(medium)) others.push_back(program.filename().string());
    std::string fix = "copy " + setup + " of the release you ship into the medium's top folder, beside the "
                      "configuration files";
    // front() below needs at least one program. The message lists them all, but the fix spells out
    // names for the first alone: Install.exe gives Install.ini and Install.xml.
    if (!others.empty()) {
      message += "; the top folder holds " + Joined(others);
      fix += "; if one of those is setup under another name, name the configuration files after it (" +
             fs::path(others.front()).stem().string() + ".ini, " + fs::path(others.front()).stem().string() +
             ".xml) or rename it " + setup;
    }
    findings.push_back({Severity::Error, "setup-program-missing", setup, 0, "", message, fix});
  }
  const std::string linkwait = os::sim::ToUtf8(kShippedLinkwait);
  if (FileIgnoringCase(medium, linkwait).empty()) {
    findings.push_back({Severity::Warning, "shipped-file-missing", linkwait, 0, "",
                        "the medium's top folder has no " + linkwait + ": when setup runs from a network share and a "
                        "prerequisite needs a restart, setup cannot register the network wait tool for its resume, "
                        "so it does not restart and goes on without the restart the installation asked for",
                        "copy " + linkwait + " of the release you ship beside " + setup});
  }
  if (FileIgnoringCase(medium, "Reqscan.dll").empty()) {
    findings.push_back({Severity::Warning, "shipped-file-missing", "Reqscan.dll", 0, "",
                        "the medium's top folder has no Reqscan.dll: a product installer whose custom actions load "
                        "the detection library from setup's folder cannot run them (one that carries its own copy "
                        "in its package does not need it)",
                        "copy Reqscan.dll of the release you ship beside " + setup +
                            ", or accept this finding in a baseline when the product's package carries its own copy"});
  }
  return findings;
}
