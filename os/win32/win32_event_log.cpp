#include <utility>

#include "os/event_log.h"
#include "os/win32/areas.h"
#include "os/win32/win32_api.h"

namespace os::win32 {
namespace {

struct EventSourceTraits {
  using Value = HANDLE;
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr; }
  static void Close(HANDLE h) { ::DeregisterEventSource(h); }
};

class Win32EventSource : public IEventSource {
 public:
  explicit Win32EventSource(Unique<EventSourceTraits> source) : source_(std::move(source)) {}

  bool Report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
              const std::vector<Text>& strings) override {
    std::vector<LPCWSTR> texts;
    for (const Text& text : strings) texts.push_back(text.c_str());
    return ::ReportEventW(source_.Get(), type, category, eventId, nullptr, static_cast<WORD>(texts.size()), 0,
                          texts.empty() ? nullptr : texts.data(), nullptr) != FALSE;
  }

 private:
  Unique<EventSourceTraits> source_;
};

class Win32EventLog : public IEventLog {
 public:
  std::unique_ptr<IEventSource> RegisterSource(const Text& sourceName) override {
    Unique<EventSourceTraits> source(::RegisterEventSourceW(nullptr, sourceName.c_str()));
    if (!source) return nullptr;
    return std::make_unique<Win32EventSource>(std::move(source));
  }
};

}  // namespace

std::unique_ptr<IEventLog> MakeEventLog() { return std::make_unique<Win32EventLog>(); }

}  // namespace os::win32
