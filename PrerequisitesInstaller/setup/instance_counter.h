// The count of running setup processes of one program file, shared between processes
// through a named kernel object. The application object adds itself on construction
// and removes itself on destruction.
#pragma once

#include <cstdint>

#include "os/types.h"

class CInstanceCounter {
 public:
  explicit CInstanceCounter(const os::Text& programPath);
  ~CInstanceCounter();
  CInstanceCounter(const CInstanceCounter&) = delete;
  CInstanceCounter& operator=(const CInstanceCounter&) = delete;

  // Running processes of this program, this one included; 0 when unknown.
  std::int32_t Count() const;

  // The object's name for a program file: the same for its path in any letter case.
  static os::Text NameFor(const os::Text& programPath, bool global);

 private:
  os::Text m_strName;
  bool m_bCounted = false;
};
