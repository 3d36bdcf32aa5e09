// The count of running setup processes of one program file, shared between processes
// through a named kernel object. The application object adds itself on construction
// and removes itself on destruction.
#pragma once

#include <cstdint>

#include "os/types.h"

// A kernel object name that stands for a path: `prefix` and a hash of the path in any
// letter case (names cannot hold backslashes), after "Global\\" when `global`.
os::Text KernelObjectNameFor(const os::Text& prefix, const os::Text& path, bool global);

class CInstanceCounter {
 public:
  explicit CInstanceCounter(const os::Text& programPath);
  ~CInstanceCounter();
  CInstanceCounter(const CInstanceCounter&) = delete;
  CInstanceCounter& operator=(const CInstanceCounter&) = delete;

  // Running processes of this program, this one included; 0 when unknown.
  std::int32_t Count() const;
  // The count this process's own addition gave: 1 when no other copy had counted
  // itself before. Adding and reading are one step, so of copies started together
  // exactly one sees 1.
  std::int32_t CountWhenAdded() const { return m_nCountWhenAdded; }

  // The object's name for a program file: the same for its path in any letter case.
  static os::Text NameFor(const os::Text& programPath, bool global);

 private:
  os::Text m_strName;
  bool m_bCounted = false;
  std::int32_t m_nCountWhenAdded = 0;
};
