#include "service_parameters.h"

#include "os/platform.h"

namespace {

// A registry text up to its first zero, without regard to the value's type; nullopt
// when the value is missing or the text and its terminating zero exceed `capacity`.
std::optional<os::Text> ReadText(const os::Text& key, const os::Text& name, std::size_t capacity) {
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, key, name, os::RegView::Default);
  if (!value || value->data.size() > capacity * sizeof(char16_t)) return std::nullopt;
  os::Text text;
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    auto unit = static_cast<wchar_t>(value->data[i] | (value->data[i + 1] << 8));
    if (unit == L'\0') break;
    text += unit;
  }
  if (text.size() >= capacity) return std::nullopt;
  return text;
}

void ReadNumber(const os::Text& key, const os::Text& name, std::uint32_t& number) {
  auto value = os::Registry().QueryValue(os::Hive::LocalMachine, key, name, os::RegView::Default);
  if (!value || value->data.empty() || value->data.size() > 4) return;
  number = 0;
  for (std::size_t i = 0; i < value->data.size(); ++i) number |= std::uint32_t{value->data[i]} << (8 * i);
}

}  // namespace

os::Text ParametersKey(const os::Text& serviceName) {
  return L"SYSTEM\\CurrentControlSet\\services\\" + serviceName + L"\\Parameters";
}

std::optional<ServiceParameters> ReadServiceParameters(const os::Text& serviceName) {
  const os::Text key = ParametersKey(serviceName);
  auto application = ReadText(key, L"Application", kApplicationCapacity);
  auto appDirectory = ReadText(key, L"AppDirectory", kAppDirectoryCapacity);
  auto appParameters = ReadText(key, L"AppParameters", kAppParametersCapacity);
  if (!application || !appDirectory || !appParameters) return std::nullopt;
  ServiceParameters parameters{*application, *appDirectory, *appParameters};
  ReadNumber(key, L"MaxRetryCount", parameters.maxRetryCount);
  ReadNumber(key, L"MinFreeRetryInterval", parameters.minFreeRetryInterval);
  return parameters;
}

std::optional<os::Text> BuildServiceCommandLine(const ServiceParameters& parameters) {
  os::Text commandLine = L"\"" + parameters.application + L"\" " + parameters.appParameters;
  if (commandLine.size() >= kCommandLineCapacity) return std::nullopt;
  return commandLine;
}
