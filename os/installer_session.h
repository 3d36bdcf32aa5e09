// Installer-session area of the port: the calls a custom action makes on the running
// installation that hands it its handle (MsiGetPropertyW, MsiSetPropertyW,
// MsiCreateRecord, MsiRecordSetStringW, MsiProcessMessage, MsiCloseHandle). Handles are
// the installer's own numbers; a call on a handle the installer does not know fails as
// Windows Installer fails it.
#pragma once

#include "os/types.h"

namespace os {

using InstallerHandle = std::uint32_t;  // MSIHANDLE

// Message kinds of MsiProcessMessage (INSTALLMESSAGE_*), combined with the MB_* button
// and icon bits for user messages.
enum InstallerMessageKind : std::uint32_t {
  kInstallMessageUser = 0x03000000,
  kInstallMessageInfo = 0x04000000,
};

enum InstallerError : std::uint32_t {
  kErrorInvalidHandle = 6,
  kErrorBadArguments = 160,
  kErrorFunctionFailed = 1627,
};

class IInstallerSession {
 public:
  virtual ~IInstallerSession() = default;
  // MsiGetPropertyW with a buffer of `capacity` characters (0: no buffer, only the
  // length is asked). Answers the call's result; `length` is the length the call
  // reported (without the terminator) and `value` what it left in the buffer (cut to
  // capacity - 1 characters when the buffer was too small). An absent property reads as
  // "" with result 0.
  virtual std::uint32_t GetProperty(InstallerHandle install, const Text& name, std::uint32_t capacity,
                                    Text& value, std::uint32_t& length) = 0;
  // MsiSetPropertyW; an empty value removes the property.
  virtual std::uint32_t SetProperty(InstallerHandle install, const Text& name, const Text& value) = 0;
  // MsiCreateRecord: a record of `fields` fields plus field 0; 0 when none was made.
  virtual InstallerHandle CreateRecord(std::uint32_t fields) = 0;
  // MsiRecordSetStringW.
  virtual std::uint32_t RecordSetString(InstallerHandle record, std::uint32_t field, const Text& text) = 0;
  // MsiProcessMessage: the installer's answer (the button chosen for a user message, 0
  // when nobody could answer, -1 on error).
  virtual std::int32_t ProcessMessage(InstallerHandle install, std::uint32_t kind, InstallerHandle record) = 0;
  // MsiCloseHandle.
  virtual std::uint32_t CloseHandle(InstallerHandle handle) = 0;
};

}  // namespace os
