// The installer sessions of the simulated machine: properties of each running
// installation, records, and messages answered from the session's script.
#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {

namespace {

constexpr std::uint32_t kKindMask = 0xFF000000;

}  // namespace

std::uint32_t Machine::SimInstallerSession::GetProperty(InstallerHandle install, const Text& name,
                                                        std::uint32_t capacity, Text& value,
                                                        std::uint32_t& length) {
  value.clear();
  length = 0;
  auto session = m_.installerSessions.find(install);
  if (session == m_.installerSessions.end()) return kErrorInvalidHandle;
  if (name.empty()) return kErrorBadArguments;
  if (session->second.unreadable.count(name) != 0) return kErrorFunctionFailed;
  auto property = session->second.properties.find(name);
  const Text stored = property == session->second.properties.end() ? Text() : property->second;
  length = static_cast<std::uint32_t>(stored.size());
  if (stored.size() < capacity) {
    value = stored;
    return kErrorSuccess;
  }
  // Too small: as much as fits before the terminator.
  if (capacity > 0) value = stored.substr(0, capacity - 1);
  return kErrorMoreData;
}

std::uint32_t Machine::SimInstallerSession::SetProperty(InstallerHandle install, const Text& name,
                                                        const Text& value) {
  auto session = m_.installerSessions.find(install);
  if (session == m_.installerSessions.end()) return kErrorInvalidHandle;
  if (name.empty()) return kErrorBadArguments;
  if (value.empty()) {
    session->second.properties.erase(name);
  } else {
    session->second.properties[name] = value;
  }
  m_.Record({{"event", "installerProperty"}, {"name", ToUtf8(name)}, {"value", ToUtf8(value)}});
  return kErrorSuccess;
}

InstallerHandle Machine::SimInstallerSession::CreateRecord(std::uint32_t fields) {
  const InstallerHandle handle = m_.nextInstallerHandle++;
  m_.installerRecords[handle] = std::vector<Text>(static_cast<std::size_t>(fields) + 1);
  return handle;
}

std::uint32_t Machine::SimInstallerSession::RecordSetString(InstallerHandle record, std::uint32_t field,
                                                            const Text& text) {
  auto found = m_.installerRecords.find(record);
  if (found == m_.installerRecords.end()) return kErrorInvalidHandle;
  if (field >= found->second.size()) return kErrorInvalidParameter;
  found->second[field] = text;
  return kErrorSuccess;
}

std::int32_t Machine::SimInstallerSession::ProcessMessage(InstallerHandle install, std::uint32_t kind,
                                                          InstallerHandle record) {
  auto session = m_.installerSessions.find(install);
  auto fields = m_.installerRecords.find(record);
  if (session == m_.installerSessions.end() || fields == m_.installerRecords.end()) return -1;
  std::int32_t answer = 0;
  if ((kind & kKindMask) == kInstallMessageUser) {
    auto& answers = session->second.userAnswers;
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
  }
  const Text& text = fields->second.front();
  session->second.messages.push_back({kind, text});
  m_.Record({{"event", "installerMessage"}, {"kind", kind}, {"text", ToUtf8(text)}, {"answer", answer}});
  return answer;
}

std::uint32_t Machine::SimInstallerSession::CloseHandle(InstallerHandle handle) {
  if (m_.installerRecords.erase(handle) == 0) return kErrorInvalidHandle;
  return kErrorSuccess;
}

}  // namespace os::sim
