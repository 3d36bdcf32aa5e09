// The simulated modal dialog: the handler's changes land in Machine::dialog and the
// journal; scripted user actions (and events of running programs, through the message
// pump) reach the handler as a user's clicks would.
#include "os/sim/areas.h"
#include "os/sim/text.h"

namespace os::sim {
namespace {

// Turns the handler's calls into changes of Machine::dialog and the scripted events into calls of
// the handler. It holds only references, so it must not outlive the RunModalDialog call that
// creates it.
class SimDialogView : public IDialogView {
 public:
  SimDialogView(Machine& m, IDialogHandler& handler) : m_(m), handler_(handler) {}

  // Needs Machine::dialog to be set, which RunModalDialog does before it builds the view.
  SimDialog& State() { return *m_.dialog; }

  void SetTitle(const Text& text) override {
    State().title = text;
    m_.Record({{"event", "dialogTitle"}, {"text", ToUtf8(text)}});
  }
  void SetItemText(std::int32_t control, const Text& text) override {
    State().texts[control] = text;
    m_.Record({{"event", "dialogText"}, {"control", control}, {"text", ToUtf8(text)}});
  }
  void EnableItem(std::int32_t control, bool enabled) override {
    State().enabled[control] = enabled;
    m_.Record({{"event", "dialogEnable"}, {"control", control}, {"enabled", enabled}});
  }
  void SetFocus(std::int32_t control) override { State().focus = control; }
  void SetIcon(std::uintptr_t icon) override {
    State().icon = icon;
    m_.Record({{"event", "dialogIcon"}, {"icon", icon != 0}});
  }
  // Drops the selection with the lines and tells the handler nothing; selecting the same line
  // number after a refill therefore counts as a change again.
  void ListClear(std::int32_t control) override {
    State().lists[control].clear();
    State().selected.erase(control);
  }
  void ListInsertColumn(std::int32_t, const Text&, std::int32_t) override {}
  void ListAddLine(std::int32_t control, const Text& text) override {
    State().lists[control].push_back(text);
    m_.Record({{"event", "dialogListLine"}, {"control", control}, {"text", ToUtf8(text)}});
  }
  void ListSelect(std::int32_t control, std::int32_t line) override {
    auto& lines = State().lists[control];
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size())) return;
    auto previous = State().selected.find(control);
    if (previous != State().selected.end() && previous->second == line) return;
    if (previous != State().selected.end()) {
      // Copied first because the erase invalidates the iterator; the handler then finds no line
      // selected while it is told of the deselection.
      std::int32_t old = previous->second;
      State().selected.erase(previous);
      handler_.OnListItemChanged(*this, control, old, false);
    }
    State().selected[control] = line;
    handler_.OnListItemChanged(*this, control, line, true);
  }
  // Only marks the end; the loop in RunModalDialog notices it once the running handler call has
  // returned.
  void End(std::int32_t result) override {
    State().ended = true;
    State().result = result;
    m_.Record({{"event", "dialogEnd"}, {"result", result}});
  }

  // A user's action: a click on a disabled button does nothing.
  void Deliver(const UiEvent& event) {
    if (event.kind == "button") {
      // A control that EnableItem was never called for has no entry and counts as enabled.
      auto enabled = State().enabled.find(event.control);
      if (enabled != State().enabled.end() && !enabled->second) return;
      handler_.OnCommand(*this, event.control);
    } else if (event.kind == "select") {
      ListSelect(event.control, event.line);
    }
  }

 private:
  Machine& m_;
  IDialogHandler& handler_;
};

}  // namespace

std::int32_t Machine::SimUserInterface::RunModalDialog(std::uint32_t templateId, IDialogHandler& handler) {
  m_.dialog = SimDialog{};
  m_.dialog->templateId = templateId;
  m_.Record({{"event", "dialogOpen"}, {"template", templateId}});
  SimDialogView view(m_, handler);
  auto previousHandler = m_.messageHandler;
  // The lambda refers to the local view, so the previous handler has to be back in place before
  // this function returns. Events that arrive after the dialog has ended are dropped.
  m_.messageHandler = [&view, this](const UiEvent& event) {
    if (m_.dialog && !m_.dialog->ended) view.Deliver(event);
  };
  // If the handler ends the dialog here, the loop is skipped and the scripted actions stay queued.
  handler.OnInitDialog(view);
  while (!m_.dialog->ended) {
    // With no action left nothing in this loop could end the dialog, so it closes with -1 instead
    // of waiting forever.
    if (m_.dialogActions.empty()) {
      m_.Record({{"event", "dialogAbandoned"}});
      view.End(-1);
      break;
    }
    // Taken off the queue before delivery, so an action is used once, and those behind the one
    // that ends the dialog remain for a later dialog.
    UiEvent action = m_.dialogActions.front();
    m_.dialogActions.erase(m_.dialogActions.begin());
    m_.Record({{"event", "uiEvent"}, {"kind", action.kind}, {"control", action.control}, {"line", action.line}});
    view.Deliver(action);
  }
  m_.messageHandler = previousHandler;
  return m_.dialog->result;
}

std::uintptr_t Machine::SimUserInterface::LoadIconFile(const Text& path) {
  auto attributes = m_.Files().GetAttributes(path).attributes;
  // The file's content is not looked at: an existing path that is no folder gives 1, anything else
  // 0.
  return attributes && (*attributes & kAttributeDirectory) == 0 ? 1 : 0;
}

}  // namespace os::sim
