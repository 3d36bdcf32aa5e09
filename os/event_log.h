// Event-log area of the port: RegisterEventSourceW on the local computer, ReportEventW,
// DeregisterEventSource.
#pragma once

#include <memory>

#include "os/types.h"

namespace os {

enum EventLogType : std::uint16_t {
  kEventLogError = 0x1,
  kEventLogWarning = 0x2,
  kEventLogInformation = 0x4,
};

// A registered event source; deregistered when destroyed.
class IEventSource {
 public:
  virtual ~IEventSource() = default;
  // ReportEventW without user id or binary data, with `strings` as insertion strings.
  virtual bool Report(std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                      const std::vector<Text>& strings) = 0;
};

class IEventLog {
 public:
  virtual ~IEventLog() = default;
  // nullptr when the source cannot be registered.
  virtual std::unique_ptr<IEventSource> RegisterSource(const Text& sourceName) = 0;
};

}  // namespace os
