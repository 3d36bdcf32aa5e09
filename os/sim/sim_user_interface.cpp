#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {

bool Machine::SimUserInterface::InitCommonControls(std::uint32_t classes) {
  m_.Record({{"event", "initCommonControls"}, {"classes", classes}});
  return true;
}

std::int32_t Machine::SimUserInterface::MessageBox(const Text& text, const Text& caption, std::uint32_t style) {
  std::int32_t answer = 0;
  if (!m_.messageBoxAnswers.empty()) {
    answer = m_.messageBoxAnswers.front();
    m_.messageBoxAnswers.erase(m_.messageBoxAnswers.begin());
  } else {
    // Unscripted boxes are answered with their first button.
    answer = (style & 0xF) == kMbYesNo ? kIdYes : kIdOk;
  }
  nlohmann::json entry{{"event", "messageBox"},
                       {"text", ToUtf8(text)},
                       {"caption", ToUtf8(caption)},
                       {"style", style},
                       {"answer", answer}};
  if (m_.pendingRelabel) {
    // The hook has changed the box's first two buttons before it was shown.
    const ButtonRelabel& relabel = *m_.pendingRelabel;
    nlohmann::json first{{"label", ToUtf8(relabel.firstLabel)}};
    if (relabel.firstWidth > 0) {
      first["moveLeft"] = relabel.moveLeft;
      first["width"] = relabel.firstWidth;
    }
    entry["buttons"] = nlohmann::json::array({first});
    if (!relabel.secondLabel.empty()) entry["buttons"].push_back({{"label", ToUtf8(relabel.secondLabel)}});
    m_.pendingRelabel.reset();
  }
  m_.Record(std::move(entry));
  return answer;
}

bool Machine::SimUserInterface::InstallButtonRelabelHook(const ButtonRelabel& relabel) {
  m_.pendingRelabel = relabel;
  m_.Record({{"event", "buttonRelabelHook"}});
  return true;
}

bool Machine::SimUserInterface::PumpOneMessage() {
  if (m_.pendingEvents.empty()) return false;
  UiEvent event = m_.pendingEvents.front();
  m_.pendingEvents.erase(m_.pendingEvents.begin());
  m_.Record({{"event", "uiEvent"}, {"kind", event.kind}, {"control", event.control}});
  if (m_.messageHandler) m_.messageHandler(event);
  return true;
}

Text Machine::SimUserInterface::LoadString(std::uint32_t id) {
  auto found = m_.stringTable.find(id);
  return found == m_.stringTable.end() ? Text() : found->second;
}

}  // namespace os::sim
