// The exceptions that carry failures between the prerequisite objects, the
// configuration readers and the application. Each carries the final user text.
#pragma once

#include "os/types.h"

// Base of the system's own exceptions, as the application framework has one.
class CException {
 public:
  virtual ~CException() = default;
};

// A failure with the text meant for the user (often a question ending in
// "Do you want to continue?").
class CDescriptiveException : public CException {
 public:
  explicit CDescriptiveException(os::Text message) : m_strMessage(std::move(message)) {}
  const os::Text& GetMessage() const { return m_strMessage; }

 private:
  os::Text m_strMessage;
};

// Same shape; every catcher treats it as CDescriptiveException.
class CDescriptiveWarningException : public CDescriptiveException {
 public:
  using CDescriptiveException::CDescriptiveException;
};

// The framework's cancel exception: the user has been told; the step just ends.
class CUserException : public CException {};
