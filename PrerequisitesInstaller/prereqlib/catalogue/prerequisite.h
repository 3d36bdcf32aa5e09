// The two prerequisite interfaces. A prerequisite answers whether it is installed and
// installs itself interactively or silently; failures travel as CDescriptiveException
// carrying the text to show (string 3011 exactly when Windows must restart).
#pragma once

#include "prereqlib/config/prerequisite_records.h"

// Base of every built-in prerequisite; created by CreatePrerequisite.
class CPrerequisite {
 public:
  virtual ~CPrerequisite() = default;
  // Asked before the dialog of a prerequisite that is missing; true unless a member
  // knows it cannot be installed (then `reason` says why).
  virtual bool CanInstall(os::Text& reason);
  virtual bool IsInstalled() = 0;
  virtual void Install() = 0;
  virtual void InstallSilently() = 0;
  CPrerequisiteInfo GetInfo() const { return {DisplayName, Description}; }
  // The [Prerequisites] identifier the factory made this object for, in lower case.
  const os::Text& Identifier() const { return m_identifier; }
  void SetIdentifier(const os::Text& identifier) { m_identifier = identifier; }

 protected:
  CPrerequisite(os::Text displayName, os::Text description)
      : DisplayName(std::move(displayName)), Description(std::move(description)) {}

  os::Text DisplayName;
  os::Text Description;

 private:
  os::Text m_identifier;
};

// Base of the prerequisites defined by data in ruvuvara.xml.
class CXmlPrerequisite {
 public:
  virtual ~CXmlPrerequisite() = default;
  virtual bool CanInstall(os::Text& reason);
  virtual bool IsInstalled() = 0;
  virtual void Install() = 0;
  virtual void InstallSilently() = 0;
  virtual void SetInfo(const CXmlPrerequisiteInfo& info) = 0;
  virtual CXmlPrerequisiteInfo GetInfo() const = 0;
};
