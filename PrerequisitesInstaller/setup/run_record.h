// The run record: beside the log "<name>.log", the JSON document "<name>.json" that
// tells as data what the run found, started and decided, for deployment scripts and
// medium-check (docs/run-record.md; its form is docs/run-record.schema.json). It is
// rewritten into a temporary file that then replaces the record by a rename, so that a
// reader always sees a complete document: at the start, whenever the run is about to
// wait (for a program that does not end at once, a pause, a person at a box or the
// dialog), at a restart and at the end, and otherwise at most a second after a fact.
// A run killed while it waits thus leaves a record of everything up to then, and the
// cost of a run grows with its facts, not with their square (each rewrite writes the
// whole document). Like the log, it never stops the run: a record that cannot be
// written is simply not there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "os/types.h"
#include "prereqlib/platform/run_observer.h"

class CPrerequisite;
class CXmlPrerequisite;
class PrerequisiteLists;
struct MissingPrerequisiteLists;

enum class PrerequisiteSource { Ini, Xml };
// What setup found before it installed anything.
enum class PrerequisiteState { Present, Missing, Skipped, NotApplicable };
// How the installation step of a missing prerequisite ended. StillMissing: the step
// ended as a success but the detection still finds it missing; NotVerified: the step
// ended as a success and the machine cannot tell whether it installed anything.
enum class StepOutcome { Installed, Failed, RestartNeeded, RestartStarted, StillMissing, NotVerified };
enum class RestartAskedBy { Prerequisite, RestartBeforeInstall, PendingRestart };

class CRunRecord : public IRunObserver {
 public:
  static constexpr int kSchemaVersion = 1;

  CRunRecord();
  ~CRunRecord() override;

  // Starts a new record beside `logFile` (none when it does not end in ".log") of a
  // run started with `commandLine`, and listens to the shared library's reports.
  void Begin(const os::Text& logFile, const os::Text& setupPath, const os::Text& commandLine, bool silent);
  // Stops recording and listening; the record stays as last written.
  void Stop();
  // The record's path; empty when no record is kept.
  const os::Text& Path() const { return path_; }

  // The prerequisite the following calls are about, until EndPrerequisite. Its entry
  // is made by the first fact recorded; one met again (a later pass over the lists)
  // goes on in the entry it has.
  void BeginPrerequisite(const os::Text& name, PrerequisiteSource source, const os::Text& identifier);
  // A pass over the lists begins: the n-th prerequisite of one source and identifier
  // that it meets is the n-th entry of them.
  void BeginPass();
  void EndPrerequisite();
  // A not-applicable or found report of the detection comes first, from the library.
  // A skip never hides what an earlier pass found.
  void RecordDetection(PrerequisiteState state, const os::Text& reason = {});
  // An outcome never hides a stronger one already recorded: a step found still
  // missing stays so when its failure follows, a restart stays when success follows.
  void RecordStepOutcome(StepOutcome outcome, const os::Text& message = {});
  // A failed step: the restart text means a restart is needed, any other a failure.
  void RecordFailure(const os::Text& message);
  // A command of the current prerequisite, else of the product step, else of the run.
  void RecordCommand(const CommandReport& report);

  void RecordRestartAsked(RestartAskedBy by);
  void RecordResumeEntry(const os::Text& resumeCommand);
  // The restart command ran (`started`: it ended with 0) or could not.
  void RecordRestartCommand(const os::Text& command, bool started);

  // The product step, until EndProduct; its commands are the product's installer.
  void BeginProduct(const os::Text& installationPath);
  void RecordProductSkipped(const os::Text& reason);
  void RecordProductFailure(const os::Text& message);
  void EndProduct();

  void RecordExitCode(std::uint32_t exitCode, const os::Text& meaning);

  void CommandEnded(const CommandReport& report) override { RecordCommand(report); }
  void NotApplicable(const os::Text& reason) override;
  void DetectionFound(const os::Text& finding) override;
  void InstallerNotStarted(InstallerNotStartedReason reason) override;
  // Writes what is not written yet.
  void Waiting() override;

 private:
  struct Document;
  // A fact was recorded: written at the next wait, or now when the last write is a
  // second old.
  void Changed();
  void Write();
  std::unique_ptr<Document> doc_;
  os::Text path_;
  bool unwritten_ = false;
  std::uint64_t writtenAt_ = 0;  // the tick count of the last write
};

// The record of this process's run.
CRunRecord& TheRunRecord();

// One prerequisite during one pass of an installation loop: begun in the record when
// constructed, ended when destroyed, so that every way out of the pass ends it.
class RecordedPrerequisite {
 public:
  explicit RecordedPrerequisite(const CPrerequisite& prerequisite);
  explicit RecordedPrerequisite(const CXmlPrerequisite& prerequisite);
  ~RecordedPrerequisite();
  RecordedPrerequisite(const RecordedPrerequisite&) = delete;
  RecordedPrerequisite& operator=(const RecordedPrerequisite&) = delete;
  // Records what IsInstalled answered and gives the answer back.
  bool Detected(bool installed);
  void Skipped(const os::Text& reason);
  void Installed();
  void Failed(const os::Text& message);
};

// What an interactive run's first look found, before any dialog: each prerequisite of
// `lists` present, or missing when `missing` holds it. An installation loop that
// looks again later tells more (a prerequisite that does not apply, what it found).
void RecordCollectedPrerequisites(const PrerequisiteLists& lists, const MissingPrerequisiteLists& missing);

// The product step for the record, for the scope's lifetime.
class RecordedProduct {
 public:
  explicit RecordedProduct(const os::Text& installationPath) { TheRunRecord().BeginProduct(installationPath); }
  ~RecordedProduct() { TheRunRecord().EndProduct(); }
  RecordedProduct(const RecordedProduct&) = delete;
  RecordedProduct& operator=(const RecordedProduct&) = delete;
  void Skipped(const os::Text& reason) { TheRunRecord().RecordProductSkipped(reason); }
  void Failed(const os::Text& message) { TheRunRecord().RecordProductFailure(message); }
};
