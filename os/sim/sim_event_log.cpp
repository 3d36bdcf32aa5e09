/*
 * Turns event log reports into journal entries. RegisterSource hands out a source that keeps the
 * name it was registered with, and each Report writes that name with the event's numbers and its
 * strings, converted to UTF-8, as one entry.
 */
#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

class SimEventSource : public IEventSource {
 public:
  SimEventSource(Machine& m, Text name) : m_(m), name_(std::move(name)) {}

  bool Report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
              const std::vector<Text>& strings) override {
    nlohmann::json texts = nlohmann::json::array();
    for (const Text& text : strings) texts.push_back(ToUtf8(text));
    m_.Record({{"event", "eventLog"},
               {"source", ToUtf8(name_)},
               {"type", type},
               {"category", category},
               {"eventId", eventId},
               {"strings", texts}});
    return true;
  }

 private:
  Machine& m_;
  Text name_;
};

}  // namespace

std::unique_ptr<IEventSource> Machine::SimEventLog::RegisterSource(const Text& sourceName) {
  // A null source is how a caller learns that the event log is unavailable.
  if (!m_.eventLogAvailable) return nullptr;
  return std::make_unique<SimEventSource>(m_, sourceName);
}

}  // namespace os::sim
