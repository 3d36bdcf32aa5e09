#include "run_record.h"

#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "os/platform.h"
#include "framework/command_line_split.h"
#include "os/sim/text.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/catalogue/prerequisite.h"
#include "prereqlib/lists/prerequisite_lists.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"

// Members keep the order they were written in, so the document reads top down.
using json = nlohmann::ordered_json;

namespace {

constexpr wchar_t kLogExtension[] = L".log";
constexpr wchar_t kRecordExtension[] = L".json";
constexpr wchar_t kTemporarySuffix[] = L".tmp";

std::string Utf8(const os::Text& text) { return os::sim::ToUtf8(text); }

json TextOrNull(const os::Text& text) { return text.empty() ? json() : json(Utf8(text)); }

// Local time as ISO 8601 without a zone: the machine's clock as the log shows it.
std::string Timestamp(const os::SystemTime& t) {
  return Utf8(PadNumber(t.year, 4) + L"-" + PadNumber(t.month, 2) + L"-" + PadNumber(t.day, 2) + L"T" +
              PadNumber(t.hour, 2) + L":" + PadNumber(t.minute, 2) + L":" + PadNumber(t.second, 2));
}

std::string Now() { return Timestamp(os::System().GetLocalTime()); }

const char* Name(PrerequisiteSource source) { return source == PrerequisiteSource::Ini ? "ini" : "xml"; }

const char* Name(PrerequisiteState state) {
  switch (state) {
    case PrerequisiteState::Present: return "present";
    case PrerequisiteState::Missing: return "missing";
    case PrerequisiteState::Skipped: return "skipped";
    case PrerequisiteState::NotApplicable: return "notApplicable";
  }
  return "missing";
}

const char* Name(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::Installed: return "installed";
    case StepOutcome::Failed: return "failed";
    case StepOutcome::RestartNeeded: return "restartNeeded";
    case StepOutcome::RestartStarted: return "restartStarted";
    case StepOutcome::StillMissing: return "stillMissing";
    case StepOutcome::NotVerified: return "notVerified";
  }
  return "failed";
}

const char* Name(InstallerNotStartedReason reason) {
  return reason == InstallerNotStartedReason::NoEntryFits ? "noEntryFits" : "checksumDiffers";
}

const char* Name(RestartAskedBy by) {
  switch (by) {
    case RestartAskedBy::Prerequisite: return "prerequisite";
    case RestartAskedBy::RestartBeforeInstall: return "restartBeforeInstall";
    case RestartAskedBy::PendingRestart: return "pendingRestart";
  }
  return "prerequisite";
}

// How strongly an outcome speaks: a later, weaker one does not replace it.
int Strength(const json& outcome) {
  static const char* const kOrder[] = {"installed", "notVerified", "restartNeeded", "failed", "stillMissing",
                                       "restartStarted"};
  for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i) {
    if (outcome == kOrder[i]) return i;
  }
  return -1;
}

const char* ArchitectureName() {
  if (IsNativeX64()) return "x64";
  if (IsNativeItanium()) return "ia64";
  return "x86";
}

const char* ProductTypeName(std::uint8_t type) {
  if (type == os::kProductDomainController) return "domainController";
  if (type == os::kProductServer) return "server";
  return "workstation";
}

// The system as setup sees it through the port.
json SystemFacts() {
  json system;
  auto version = os::System().GetVersion();
  if (version) {
    system["version"] = Utf8(std::to_wstring(version->major) + L"." + std::to_wstring(version->minor) + L"." +
                             std::to_wstring(version->build));
    system["servicePack"] = TextOrNull(version->servicePack);
    system["servicePackMajor"] = version->servicePackMajor;
    system["servicePackMinor"] = version->servicePackMinor;
    system["productType"] = ProductTypeName(version->productType);
  } else {
    system["version"] = nullptr;
    system["servicePack"] = nullptr;
    system["servicePackMajor"] = nullptr;
    system["servicePackMinor"] = nullptr;
    system["productType"] = nullptr;
  }
  system["architecture"] = ArchitectureName();
  os::Wow64Answer wow64 = os::System().IsWow64Process();
  system["wow64"] = wow64.functionPresent && wow64.succeeded && wow64.wow64;
  system["systemLanguage"] = os::System().GetSystemDefaultLangId();
  system["userLanguage"] = os::System().GetUserDefaultLangId();
  return system;
}

// Whether the run could use ruvuvara.xml: not there, parsed, or refused by the parser
// (every xml setting then reads as empty).
const char* XmlFileState() {
  if (XmlFormatProblemSeen()) return "malformed";
  return ConfigFileExists(GetXmlConfigPath()) ? "parsed" : "absent";
}

json Command(const CommandReport& report) {
  return {{"commandLine", Utf8(report.commandLine)},
          {"started", report.started},
          {"waited", report.waited},
          {"exitCode", report.exitCode ? json(*report.exitCode) : json()},
          {"startError", report.started ? json() : json(report.startError)},
          {"start", Timestamp(report.start)},
          {"end", Timestamp(report.end)}};
}

}  // namespace

struct CRunRecord::Document {
  json record;
  // The prerequisite being recorded, and its entry once it has one.
  bool inPrerequisite = false;
  std::string name, source, identifier;
  // How many of that source and identifier the pass met before this one: two of one
  // name (one for each architecture) are two entries, each met again by a later pass.
  std::size_t ordinal = 0;
  std::map<std::pair<std::string, std::string>, std::size_t> metInPass;
  // The entries of each source and identifier, in the order they were made.
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> entriesOf;
  std::optional<std::size_t> entry;
  // Reports of the detection under way, for the state that follows them.
  os::Text notApplicableReason, finding;
  bool inProduct = false;

  json& Prerequisites() { return record["prerequisites"]; }

  // The current prerequisite's entry, to be changed: its text is made again.
  json& Entry() {
    std::vector<std::size_t>& same = entriesOf[{source, identifier}];
    if (!entry && ordinal < same.size()) entry = same[ordinal];
    if (!entry) {
      Prerequisites().push_back({{"name", name},
                                 {"source", source},
                                 {"identifier", identifier},
                                 {"state", nullptr},
                                 {"reason", nullptr},
                                 {"detection", nullptr},
                                 {"commands", json::array()},
                                 {"installerNotStarted", nullptr},
                                 {"outcome", nullptr},
                                 {"message", nullptr}});
      entry = Prerequisites().size() - 1;
      same.push_back(*entry);
    }
    return Prerequisites()[*entry];
  }

  std::vector<std::uint8_t> Bytes();

  // The restart the next facts are about: the last one, or a new one asked by `by`.
  json& Restart(const char* by, const json& prerequisite) {
    json& restarts = record["restarts"];
    bool same = !restarts.empty() && restarts.back()["askedBy"] == by && restarts.back()["prerequisite"] == prerequisite;
    if (!same) {
      restarts.push_back({{"askedBy", by},
                          {"prerequisite", prerequisite},
                          {"resumeCommand", nullptr},
                          {"command", nullptr},
                          {"started", false}});
    }
    return restarts.back();
  }

  // The restart of the current prerequisite, else the last one asked.
  json& CurrentRestart() {
    if (inPrerequisite) return Restart(Name(RestartAskedBy::Prerequisite), name);
    json& restarts = record["restarts"];
    if (restarts.empty()) return Restart(Name(RestartAskedBy::Prerequisite), nullptr);
    return restarts.back();
  }
};

namespace {

constexpr int kIndent = 2;

std::string Dumped(const json& value) { return value.dump(kIndent, ' ', false, json::error_handler_t::replace); }

}  // namespace

// The document as json::dump writes it, indented by two, and a line break.
std::vector<std::uint8_t> CRunRecord::Document::Bytes() {
  const std::string text = Dumped(record) + "\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

CRunRecord::CRunRecord() : doc_(std::make_unique<Document>()) {}
CRunRecord::~CRunRecord() = default;

void CRunRecord::Begin(const os::Text& logFile, const os::Text& setupPath, const os::Text& commandLine,
                       bool silent) {
  *doc_ = Document();
  path_.clear();
  std::size_t extension = logFile.size() - std::min(logFile.size(), std::size(kLogExtension) - 1);
  if (logFile.empty() || LowerCase(logFile.substr(extension)) != kLogExtension) return;
  path_ = logFile.substr(0, extension) + kRecordExtension;
  // The arguments as setup's command-line splitter reads them, without the program.
  json args = json::array();
  std::vector<os::Text> parts = SplitCommandLine(commandLine);
  for (std::size_t i = 1; i < parts.size(); ++i) args.push_back(Utf8(parts[i]));
  doc_->record = {{"schemaVersion", kSchemaVersion},
                  {"setup", {{"path", Utf8(setupPath)}, {"arguments", args}, {"silent", silent}}},
                  {"started", Now()},
                  {"updated", Now()},
                  {"ended", nullptr},
                  {"system", SystemFacts()},
                  {"prerequisites", json::array()},
                  {"commands", json::array()},
                  {"restarts", json::array()},
                  {"product", nullptr},
                  {"exitCode", nullptr},
                  {"exitMeaning", nullptr},
                  {"xmlFile", nullptr}};
  SetRunObserver(this);
  Write();
}

void CRunRecord::Stop() {
  Waiting();
  SetRunObserver(nullptr);
  path_.clear();
  *doc_ = Document();
}

void CRunRecord::BeginPrerequisite(const os::Text& name, PrerequisiteSource source, const os::Text& identifier) {
  EndPrerequisite();
  doc_->inPrerequisite = true;
  doc_->name = Utf8(name);
  doc_->source = Name(source);
  doc_->identifier = Utf8(identifier);
  doc_->ordinal = doc_->metInPass[{doc_->source, doc_->identifier}]++;
}

void CRunRecord::BeginPass() {
  EndPrerequisite();
  doc_->metInPass.clear();
}

void CRunRecord::EndPrerequisite() {
  doc_->inPrerequisite = false;
  doc_->entry.reset();
  doc_->notApplicableReason.clear();
  doc_->finding.clear();
}

void CRunRecord::NotApplicable(const os::Text& reason) { doc_->notApplicableReason = reason; }

void CRunRecord::DetectionFound(const os::Text& finding) { doc_->finding = finding; }

void CRunRecord::InstallerNotStarted(InstallerNotStartedReason reason) {
  if (path_.empty() || !doc_->inPrerequisite) return;
  doc_->Entry()["installerNotStarted"] = Name(reason);
  Changed();
}

void CRunRecord::RecordDetection(PrerequisiteState state, const os::Text& reason) {
  if (path_.empty() || !doc_->inPrerequisite) return;
  json& entry = doc_->Entry();
  if (state == PrerequisiteState::Skipped && !entry["state"].is_null()) return;
  os::Text why = reason;
  if (state == PrerequisiteState::Present && !doc_->notApplicableReason.empty()) {
    state = PrerequisiteState::NotApplicable;
    why = doc_->notApplicableReason;
  }
  entry["state"] = Name(state);
  entry["reason"] = TextOrNull(why);
  if (!doc_->finding.empty()) entry["detection"] = Utf8(doc_->finding);
  doc_->notApplicableReason.clear();
  doc_->finding.clear();
  Changed();
}

void CRunRecord::RecordStepOutcome(StepOutcome outcome, const os::Text& message) {
  if (path_.empty() || !doc_->inPrerequisite) return;
  json& entry = doc_->Entry();
  json name = Name(outcome);
  // An outcome that changes nothing (installed after not verified) is not written again.
  bool changed = outcome == StepOutcome::RestartNeeded;
  auto set = [&](const char* member, json value) {
    if (entry[member] == value) return;
    entry[member] = std::move(value);
    changed = true;
  };
  if (Strength(name) >= Strength(entry["outcome"])) set("outcome", name);
  if (!message.empty()) set("message", Utf8(message));
  if (outcome == StepOutcome::RestartNeeded) doc_->CurrentRestart();
  if (changed) Changed();
}

void CRunRecord::RecordFailure(const os::Text& message) {
  bool restart = message == LoadResourceText(IDS_RESTART_REQUIRED);
  RecordStepOutcome(restart ? StepOutcome::RestartNeeded : StepOutcome::Failed, message);
}

void CRunRecord::RecordCommand(const CommandReport& report) {
  if (path_.empty()) return;
  json command = Command(report);
  if (doc_->inPrerequisite) {
    doc_->Entry()["commands"].push_back(command);
  } else if (doc_->inProduct) {
    json& product = doc_->record["product"];
    product["commands"].push_back(command);
    product["command"] = command["commandLine"];
    product["started"] = report.started;
    product["waited"] = report.waited;
    product["exitCode"] = command["exitCode"];
  } else {
    doc_->record["commands"].push_back(command);
  }
  Changed();
}

void CRunRecord::RecordRestartAsked(RestartAskedBy by) {
  if (path_.empty()) return;
  doc_->Restart(Name(by), nullptr);
  Write();
}

void CRunRecord::RecordResumeEntry(const os::Text& resumeCommand) {
  if (path_.empty()) return;
  doc_->CurrentRestart()["resumeCommand"] = Utf8(resumeCommand);
  Write();
}

void CRunRecord::RecordRestartCommand(const os::Text& command, bool started) {
  if (path_.empty()) return;
  json& restart = doc_->CurrentRestart();
  restart["command"] = Utf8(command);
  restart["started"] = started;
  if (doc_->inPrerequisite) {
    json& entry = doc_->Entry();
    json outcome = started ? "restartStarted" : "restartNeeded";
    if (Strength(outcome) >= Strength(entry["outcome"])) entry["outcome"] = outcome;
  }
  Write();
}

void CRunRecord::BeginProduct(const os::Text& installationPath) {
  EndPrerequisite();
  if (path_.empty()) return;
  doc_->inProduct = true;
  doc_->record["product"] = {{"installationPath", Utf8(installationPath)},
                             {"command", nullptr},
                             {"started", false},
                             {"waited", false},
                             {"exitCode", nullptr},
                             {"skipped", nullptr},
                             {"message", nullptr},
                             {"commands", json::array()}};
  Changed();
}

void CRunRecord::RecordProductSkipped(const os::Text& reason) {
  if (path_.empty() || !doc_->inProduct) return;
  doc_->record["product"]["skipped"] = Utf8(reason);
  Changed();
}

void CRunRecord::RecordProductFailure(const os::Text& message) {
  if (path_.empty() || !doc_->inProduct) return;
  doc_->record["product"]["message"] = Utf8(message);
  Changed();
}

void CRunRecord::EndProduct() { doc_->inProduct = false; }

void CRunRecord::RecordExitCode(std::uint32_t exitCode, const os::Text& meaning) {
  if (path_.empty()) return;
  EndPrerequisite();
  doc_->inProduct = false;
  doc_->record["exitCode"] = exitCode;
  doc_->record["exitMeaning"] = Utf8(meaning);
  doc_->record["xmlFile"] = XmlFileState();
  doc_->record["ended"] = Now();
  Write();
}

void CRunRecord::Waiting() {
  if (unwritten_) Write();
}

void CRunRecord::Changed() {
  constexpr std::uint64_t kLongestUnwrittenMilliseconds = 1000;
  unwritten_ = true;
  if (os::System().GetTickCount64() - writtenAt_ >= kLongestUnwrittenMilliseconds) Write();
}

void CRunRecord::Write() {
  if (path_.empty()) return;
  unwritten_ = false;
  writtenAt_ = os::System().GetTickCount64();
  doc_->record["updated"] = Now();
  const std::vector<std::uint8_t> bytes = doc_->Bytes();
  // The whole document goes to a file of its own, which then replaces the record in
  // one rename: a reader sees the old document or the new one, never a part.
  os::Text temporary = path_ + kTemporarySuffix;
  {
    auto file = os::Files().CreateShared(temporary);
    if (!file || !file->Append(bytes)) return;
  }
  os::Files().MoveFile(temporary, path_, true);
}

CRunRecord& TheRunRecord() {
  static CRunRecord record;
  return record;
}

RecordedPrerequisite::RecordedPrerequisite(const CPrerequisite& prerequisite) {
  TheRunRecord().BeginPrerequisite(prerequisite.GetInfo().DisplayName, PrerequisiteSource::Ini,
                                   prerequisite.Identifier());
}

RecordedPrerequisite::RecordedPrerequisite(const CXmlPrerequisite& prerequisite) {
  os::Text name = prerequisite.GetInfo().Name;
  TheRunRecord().BeginPrerequisite(name, PrerequisiteSource::Xml, name);
}

RecordedPrerequisite::~RecordedPrerequisite() { TheRunRecord().EndPrerequisite(); }

bool RecordedPrerequisite::Detected(bool installed) {
  TheRunRecord().RecordDetection(installed ? PrerequisiteState::Present : PrerequisiteState::Missing);
  return installed;
}

void RecordedPrerequisite::Skipped(const os::Text& reason) {
  TheRunRecord().RecordDetection(PrerequisiteState::Skipped, reason);
}

void RecordedPrerequisite::Installed() { TheRunRecord().RecordStepOutcome(StepOutcome::Installed); }

void RecordedPrerequisite::Failed(const os::Text& message) { TheRunRecord().RecordFailure(message); }

void RecordCollectedPrerequisites(const PrerequisiteLists& lists, const MissingPrerequisiteLists& missing) {
  TheRunRecord().BeginPass();
  for (const auto& prerequisite : lists.m_iniList) {
    const os::Text name = prerequisite->GetInfo().DisplayName;
    bool isMissing = std::any_of(missing.m_iniList.begin(), missing.m_iniList.end(),
                                 [&](const CPrerequisiteInfo& info) { return info.DisplayName == name; });
    RecordedPrerequisite(*prerequisite).Detected(!isMissing);
  }
  auto recordXml = [](const XmlPrerequisiteList& list, const std::vector<CXmlPrerequisiteInfo>& missingList) {
    for (const auto& prerequisite : list) {
      const os::Text name = prerequisite->GetInfo().Name;
      bool isMissing = std::any_of(missingList.begin(), missingList.end(),
                                   [&](const CXmlPrerequisiteInfo& info) { return info.Name == name; });
      RecordedPrerequisite(*prerequisite).Detected(!isMissing);
    }
  };
  recordXml(lists.m_visibleXmlList, missing.m_visibleXmlList);
  recordXml(lists.m_unlistedXmlList, missing.m_unlistedXmlList);
  recordXml(lists.m_hiddenXmlList, missing.m_hiddenXmlList);
}
