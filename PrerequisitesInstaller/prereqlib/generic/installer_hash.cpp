/*
 * Compares an installer file with the digest its record gives before the file may run. The
 * expected text is put in lower case and checked for form first, so a malformed digest raises
 * before the file is opened. Then the file is held, hashed through that hold, and both digests are
 * compared as lower-case text. Failures leave by exception.
 */
#include "prereqlib/generic/installer_hash.h"

#include "os/platform.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/message_pump.h"
#include "prereqlib/platform/run_observer.h"
#include "prereqlib/platform/text_format.h"

namespace {

constexpr wchar_t kQuestion[] = L"\nDo you want to continue?";

// Upper-case digits fail here, so the caller must lower the text first; an empty text fails on its
// length.
bool IsDigest(const os::Text& text) {
  if (text.size() != 64) return false;
  for (wchar_t c : text) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return true;
}

}  // namespace

os::Text HexDigest(const std::array<std::uint8_t, 32>& digest) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  os::Text hex;
  for (std::uint8_t byte : digest) {
    // The high half comes first: 0xA7 gives "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::unique_ptr<os::IHeldFile> VerifyInstallerHash(const CXmlPrerequisiteInfo& info, const CXmlInstallerInfo& entry,
                                                   const os::Text& path) {
  // nullptr means that no check was asked for, not that one failed.
  if (!entry.Sha256Given) return nullptr;
  const os::Text expected = LowerCase(entry.Sha256);
  if (!IsDigest(expected)) {
    throw CDescriptiveException(L"The SHA-256 checksum that ruvuvara.xml gives for the installer " + path +
                                L" of the prerequisite " + info.Name + L" is not 64 hexadecimal digits, so the "
                                L"installer cannot be checked and was not started." + kQuestion);
  }
  auto held = os::Files().HoldForReading(path);
  std::optional<std::array<std::uint8_t, 32>> digest;
  if (held) digest = held->Sha256(PumpWaitingMessages);
  // Covers both a file that could not be held and a hash that could not be completed.
  if (!digest) {
    throw CDescriptiveException(L"The installer " + path + L" of the prerequisite " + info.Name +
                                L" cannot be read to check its SHA-256 checksum, so it was not started." + kQuestion);
  }
  if (HexDigest(*digest) != expected) {
    // Only a differing digest is reported to the observer; the two other failures just raise.
    ObserveInstallerNotStarted(InstallerNotStartedReason::ChecksumDiffers);
    throw CDescriptiveException(L"The installer " + path + L" of the prerequisite " + info.Name +
                                L" has been changed since the medium was built: its SHA-256 checksum is " +
                                HexDigest(*digest) + L", not " + expected + L" as ruvuvara.xml says. It was not started." +
                                kQuestion);
  }
  return held;
}
