// Prerequisites defined wholly by data in ruvuvara.xml: one CGeneric_Product per
// <Prerequisite> record, detected by its search mechanism and installed by the first
// installer entry that fits this machine.
#pragma once

#include <memory>

#include "prereqlib/catalogue/prerequisite.h"

// A generic prerequisite: owns a copy of its record.
class CGeneric_Product : public CXmlPrerequisite {
 public:
  CGeneric_Product() = default;
  // Present, or not needed here (another architecture, none of the listed systems).
  bool IsInstalled() override;
  // Installs with the Normal argument text.
  void Install() override;
  // Sets the silent-installation flag; installs with the Silent argument text (a
  // detect-only prerequisite raises its Message instead).
  void InstallSilently() override;
  void SetInfo(const CXmlPrerequisiteInfo& info) override;
  CXmlPrerequisiteInfo GetInfo() const override;

 private:
  // The steps both installation operations share, given the argument text.
  void InstallWith(const os::Text& argumentText);

  CXmlPrerequisiteInfo m_info;
};

// A new generic prerequisite holding a copy of `info`; the caller owns it.
std::unique_ptr<CXmlPrerequisite> CreateXmlPrerequisite(CXmlPrerequisiteInfo info);

// The silent-installation flag of the generic prerequisites: false at start, set by
// every InstallSilently for the rest of the process, and handed to the restart that
// exit codes 3010 and 5100 ask for. The setter exists for tests.
bool GenericSilentInstallationFlag();
void SetGenericSilentInstallationFlag(bool silent);
