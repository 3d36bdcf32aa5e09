// The settings of the service that Servdock runs, from the registry key
// HKLM\SYSTEM\CurrentControlSet\services\<service name>\Parameters.
#pragma once

#include <cstdint>
#include <optional>

#include "os/types.h"

// Capacities of the texts in characters, their terminating zero included.
constexpr std::size_t kApplicationCapacity = 1024;
constexpr std::size_t kAppDirectoryCapacity = 1024;
constexpr std::size_t kAppParametersCapacity = 3072;
constexpr std::size_t kCommandLineCapacity = 4096;

struct ServiceParameters {
  os::Text application;    // "Application": the program's full path
  os::Text appDirectory;   // "AppDirectory": its working folder
  os::Text appParameters;  // "AppParameters": its parameters, possibly empty
  std::uint32_t maxRetryCount = 5;           // "MaxRetryCount": restarts after quick failures in a row
  std::uint32_t minFreeRetryInterval = 3000;  // "MinFreeRetryInterval": a longer run is no quick failure
};

// The key of `serviceName`'s parameters below HKEY_LOCAL_MACHINE.
os::Text ParametersKey(const os::Text& serviceName);

// nullopt when one of the three texts is missing or does not fit its capacity. Each
// number is read as 4 bytes whatever its registry type; a missing number, or one of more
// than 4 bytes or of none, keeps its default, and one of fewer bytes is read as the
// little-endian number they give.
std::optional<ServiceParameters> ReadServiceParameters(const os::Text& serviceName);

// "\"Application\" AppParameters"; nullopt when it does not fit its capacity.
std::optional<os::Text> BuildServiceCommandLine(const ServiceParameters& parameters);
