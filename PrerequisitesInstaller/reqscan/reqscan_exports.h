// The exports of Reqscan. The custom actions have the Windows Installer form (the
// installation handle in, a status code out, standard call on 32-bit Windows); the C
// function takes a zero-terminated UTF-16 identifier. The Java native method is
// declared where it is defined, with the JNI types.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define REQSCAN_STDCALL __stdcall
#define REQSCAN_EXPORT extern "C"
using ReqscanChar = wchar_t;
#else
#define REQSCAN_STDCALL
#define REQSCAN_EXPORT extern "C" __attribute__((visibility("default")))
using ReqscanChar = char16_t;
#endif

REQSCAN_EXPORT std::uint32_t REQSCAN_STDCALL msi_IsPrerequisiteInstalled(std::uint32_t install);
REQSCAN_EXPORT std::uint32_t REQSCAN_STDCALL msi_IsPrerequisiteXmlInstalled(std::uint32_t install);
REQSCAN_EXPORT std::uint32_t REQSCAN_STDCALL msi_YesNoMessageBox(std::uint32_t install);
// 1 installed, 0 not installed, -1 unknown identifier or detection error; a null
// pointer counts as the empty identifier.
REQSCAN_EXPORT int c_IsPrerequisiteInstalled(const ReqscanChar* identifier);
