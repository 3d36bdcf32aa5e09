// Facts about the running Windows: WOW64, native architecture and version. Each query
// asks the system afresh.
#pragma once

bool IsWow64();  // raises CDescriptiveException (2004) when IsWow64Process fails
bool IsNativeX64();
bool IsNativeItanium();
bool IsWindowsVersion50();
bool IsWindowsVersion51();
bool IsWindowsVersion52();
bool IsWindowsVersion60();
bool IsWindowsVersion60NotServer();
bool IsWindowsVersion61Workstation();
bool IsWindowsVersion61NotServer();
bool IsXpSp3Or2003Sp2OrLater();
