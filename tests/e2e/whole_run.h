// A whole run of the Linux setup on a machine profile, as a deployment tool sees it:
// the exit code, the log and the simulated machine's journal. A Linux process keeps
// only 8 bits of its exit code, so the code is read where the journal records it: the
// last event of the run.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace whole_run {

struct SetupRun {
  int exitCode = -1;
  // The log's lines without their time stamps ("INFO: (Origin) text"), the run's story
  // left out; a line's own line breaks stay in it.
  std::vector<std::string> log;
  std::vector<nlohmann::json> journal;
  nlohmann::json record;  // the run record beside the log; null when there is none

  int Boxes() const;  // message boxes shown
  std::string LastLogLine() const { return log.empty() ? std::string() : log.back(); }
  // Whether an event holds every member of `pattern` with the same value.
  bool Journaled(const nlohmann::json& pattern) const;
  // Writes the log and the journal to standard output, to show why a check failed.
  void Print() const;
};

// A machine with a C drive whose C:\Media holds Setup.exe, MSXML 6 (unless "xp-sp3"),
// msiexec and cmd that end with 0, the current user's Run key and the clock at
// 2011-07-14T09:03:27.
nlohmann::json Machine(const std::string& windows = "7-sp1");
// A ruvuvara.xml for "My Product" (product.msi) with more product settings and these
// prerequisites.
std::string Medium(const std::string& product, const std::string& prerequisites = "");
// A required xml prerequisite `name`, present once HKLM\SOFTWARE\<name> has the value
// Installed, installed by C:\Media\<name>.exe.
std::string RequiredPrerequisite(const std::string& name);
// That installer ends with `exitCode`; with 0 it installs the prerequisite.
void WithInstaller(nlohmann::json& profile, const std::string& name, int exitCode);
// The medium's ruvuvara.xml in C:\Media (none when empty).
void WithXml(nlohmann::json& profile, const std::string& xml);
// Runs setup with `arguments` on the machine `profile`; relative host folders of its
// drives and shares are made beside the profile.
SetupRun RunSetup(const nlohmann::json& profile, const std::string& arguments);
// The profile of the machine after `run`: the registry as the run left it.
nlohmann::json AfterRun(nlohmann::json profile, const SetupRun& run);
// The same machine `hours` later; Windows restarted a minute ago when `restarted`,
// else it has been up for days.
nlohmann::json Later(nlohmann::json profile, int hours, bool restarted);

}  // namespace whole_run
