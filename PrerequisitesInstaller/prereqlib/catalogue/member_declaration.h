// The shape every built-in member of the catalogue shares: a class of its own named as
// the identifier table names it, with the texts of its table row and the three
// operations of a prerequisite.
#pragma once

#include "prereqlib/catalogue/prerequisite.h"

#define RUVUVARA_DECLARE_PREREQUISITE(Class)                      \
  class Class : public CPrerequisite {                            \
   public:                                                        \
    Class(os::Text displayName, os::Text description)             \
        : CPrerequisite(std::move(displayName), std::move(description)) {} \
    bool IsInstalled() override;                                  \
    void Install() override;                                      \
    void InstallSilently() override;                              \
  }
