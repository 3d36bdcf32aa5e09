// Built-in prerequisites for the Visual C++ 2005, 2008 and 2010 run-times, 32-bit and
// 64-bit; the 64-bit members are not needed on a machine that is not x64.
#pragma once

#include "prereqlib/catalogue/member_declaration.h"

RUVUVARA_DECLARE_PREREQUISITE(CVC2005RedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVC2005SP1RedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVC2005SP1WithAtlFixRedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVC2005RedistX64Prerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVC2008RedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(CVC2008SP1WithAtlFixRedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(VC2008SP1WithAtlFixRedistPrerequisiteV9030729);
RUVUVARA_DECLARE_PREREQUISITE(CVC2008Redistx64);
RUVUVARA_DECLARE_PREREQUISITE(VC2008SP1WithAtlFixRedistPrerequisiteX64V9030729);
RUVUVARA_DECLARE_PREREQUISITE(CVC2010RedistPrerequisite);
RUVUVARA_DECLARE_PREREQUISITE(VC2010Redistx64prerequisite);
