// The one question every entry point of Reqscan asks, and the switch that lets a
// developer attach a debugger before a custom action runs.
#pragma once

#include "os/types.h"

// Creates the built-in prerequisite with CreatePrerequisite, asks IsInstalled and
// destroys it. What either raises (CDescriptiveException for an unknown identifier or
// a detection error) is passed on. Calls for Java run-time identifiers ("jre...") are
// serialised: the factory hands the required version to the member through one
// process-wide value.
bool IsPrerequisiteInstalledById(const os::Text& identifier);

// True when HKLM\SOFTWARE\Corvane\PackageManagement\MSI holds "DebugCustomAction" as a
// 4-byte REG_DWORD whose lowest byte is 1. Read anew at every call.
bool IsDebugHookEnabled();
