// A simulated machine for one test of Reqscan, installed as the port for the test's
// lifetime and serving Reqscan's own string table, with helpers for installer
// sessions and the journal.
#pragma once

#include <string>
#include <vector>

#include "os/platform.h"
#include "os/sim/machine.h"
#include "os/sim/text.h"
#include "reqscan_string_table.h"

class ReqscanMachine : public os::sim::Machine {
 public:
  ReqscanMachine() : guard_(*this) { WithStringTable(ReqscanStringTable()); }

  // MSXML 6 of this version in the system folder (present from 6.0.3883).
  ReqscanMachine& WithMsxml6(const os::Text& version) {
    WithFile(L"C:\\Windows\\system32\\msxml6.dll");
    return static_cast<ReqscanMachine&>(WithFileVersion(L"C:\\Windows\\system32\\msxml6.dll", version));
  }

  os::InstallerHandle Session(std::map<os::Text, os::Text> properties, std::vector<std::int32_t> answers = {}) {
    os::sim::InstallerSession session;
    session.properties = std::move(properties);
    session.userAnswers = std::move(answers);
    return OpenInstallerSession(std::move(session));
  }

  // The property's value, or nullopt when the session does not hold it.
  std::optional<os::Text> Property(os::InstallerHandle install, const os::Text& name) const {
    const auto& properties = installerSessions.at(install).properties;
    auto found = properties.find(name);
    if (found == properties.end()) return std::nullopt;
    return found->second;
  }

  // The texts of the session's messages of `kind` (the kind bits, without buttons and
  // icon).
  std::vector<os::Text> Messages(os::InstallerHandle install, std::uint32_t kind) const {
    std::vector<os::Text> texts;
    for (const auto& [messageKind, text] : installerSessions.at(install).messages) {
      if ((messageKind & 0xFF000000) == kind) texts.push_back(text);
    }
    return texts;
  }

  // The log messages of the session, without the log line's prefix.
  std::vector<os::Text> LogMessages(os::InstallerHandle install) const {
    const os::Text prefix = L"-- MSI Prerequisite check Logging --   ";
    std::vector<os::Text> texts;
    for (const auto& text : Messages(install, os::kInstallMessageInfo)) {
      texts.push_back(text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : L"<unformatted> " + text);
    }
    return texts;
  }

  std::size_t Count(const std::string& event) const {
    std::size_t count = 0;
    for (const auto& entry : Journal()) count += entry.value("event", "") == event ? 1 : 0;
    return count;
  }

 private:
  os::ScopedPlatform guard_;
};
