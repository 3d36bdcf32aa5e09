// Registry area of the port: RegOpenKeyExW / RegCreateKeyExW / RegQueryValueExW /
// RegSetValueExW / RegDeleteValueW, each call naming its view explicitly.
#pragma once

#include "os/types.h"

namespace os {

class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // True when the key can be opened for reading.
  virtual bool KeyExists(Hive hive, const Text& subKey, RegView view) = 0;
  // Opens (creating it and its parents when missing) the key with full access.
  virtual bool CreateKey(Hive hive, const Text& subKey, RegView view) = 0;
  // The value's type and raw bytes; nullopt when the key or value is missing.
  virtual std::optional<RegValue> QueryValue(Hive hive, const Text& subKey, const Text& name,
                                             RegView view) = 0;
  // Writes into an existing key; false when it cannot be opened for writing.
  virtual bool SetValue(Hive hive, const Text& subKey, const Text& name, const RegValue& value,
                        RegView view) = 0;
  virtual bool DeleteValue(Hive hive, const Text& subKey, const Text& name, RegView view) = 0;
  // Deletes a key that has no sub-keys.
  virtual bool DeleteKey(Hive hive, const Text& subKey, RegView view) = 0;
};

}  // namespace os
