// Visual C++ 2005, 2008 and 2010 run-time members of the catalogue. Each member is one
// row of parameters (product codes, installer location, argument texts, outcome rule)
// run by one shared procedure; only the 2008 run-time picks its installer file itself.
#include <algorithm>
#include <vector>

#include "os/platform.h"
#include "prereqlib/catalogue/procedure.h"
#include "prereqlib/catalogue/visual_cpp_runtimes.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/os_info.h"
#include "prereqlib/platform/process_launcher.h"

namespace {

// How the installer path goes into the command line.
enum class PathForm {
  Quoted,  // between double quotes, whatever it holds
  AsIs,    // as written; one with blanks is still quoted, so Windows cannot split it
};

struct Arguments {
  PathForm form;
  os::Text text;  // begins with its own blank
};

struct RuntimeRow {
  std::vector<const wchar_t*> productCodes;  // installed when any is
  bool x64Only;                              // not needed, and never run, elsewhere
  const wchar_t* subFolder;
  const wchar_t* file;
  Arguments interactive;
  Arguments silent;
  OutcomeRule rule;
};

// The 2005 installers hand the quoted part to the setup they extract (under its short
// name), which runs the run-time package without user interface.
os::Text Nested2005Switches(const wchar_t* extractedSetup) {
  return os::Text(L" /q:a /c:\"") + extractedSetup + L"\"\"msiexec /i vcredist.msi /qn\"\" \"";
}

const RuntimeRow kVc2005Redist = {
    {L"{A49F249F-0C91-497F-86DF-B2585E8E76B7}", L"{437AB8E0-FB69-4222-B280-A64F3DE22591}"}, false,
    L"vc2005redist\\", L"vcredist_x86.exe",
    {PathForm::Quoted, L" /q"}, {PathForm::Quoted, Nested2005Switches(L"VCREDI~1.EXE /q:a /c:")}, OutcomeRule::A};

const RuntimeRow kVc2005Sp1Redist = {
    {L"{7299052B-02A4-4627-81F2-1818DA5D550D}"}, false,
    L"vc2005_sp1_redist\\", L"vcredist_x86.exe",
    {PathForm::Quoted, L" /q"}, {PathForm::Quoted, Nested2005Switches(L"VCREDI~3.EXE /q:a /c:")}, OutcomeRule::A};

const RuntimeRow kVc2005Sp1WithAtlFixRedist = {
    {L"{837b34e3-7c30-493c-8f6a-2b0f04e2912c}"}, false,
    L"vc2005_sp1_redist\\", L"vcredist_x86.exe",
    {PathForm::Quoted, L" /q"}, {PathForm::Quoted, Nested2005Switches(L"VCREDI~3.EXE /q:a /c:")}, OutcomeRule::A};

const RuntimeRow kVc2005X64Redist = {
    {L"{6ce5bae9-d3ca-4b99-891a-1dc6c118a5fc}"}, true,
    L"vc2005_X64_redist\\", L"vcredist_x64.exe",
    {PathForm::Quoted, L" /q"}, {PathForm::Quoted, Nested2005Switches(L"VCREDI~1.EXE /q:a /c:")}, OutcomeRule::C};

// Its file is chosen by LocateVc2008Installer() below: the package or the executable
// installer, whose arguments these are.
const RuntimeRow kVc2008Redist = {
    {L"{FF66E9F6-83E7-3A3E-AF14-8DE9A809A6A4}", L"{A09D5493-0D9F-3211-B3BF-DD7ABBB318C1}",
     L"{E3F7F270-4ADD-3DA6-8B35-A924C134D49F}", L"{9B775AA1-7B10-379A-9B16-7E373790568C}",
     L"{09298F26-A95C-31E2-9D95-2C60F586F075}", L"{09C0A8D5-EEC1-369D-8C7A-2E2DD17DCA5E}",
     L"{CC1DB186-550F-3CFE-A2A9-EBA5E5A34BC1}", L"{DCB46B42-723F-350E-B18A-449BC6C21636}"}, false,
    L"vc2008_redist\\", L"vcredist_x86.exe",
    {PathForm::Quoted, L" /qb"}, {PathForm::Quoted, L" /q"}, OutcomeRule::A};
constexpr wchar_t kVc2008Package[] = L"vc_red.msi";
// Languages for which the executable installer is looked for first.
constexpr std::uint16_t kVc2008InstallerFirstLanguages[] = {2052, 1031, 3082, 1036, 1041, 1042, 1043, 1049};

const RuntimeRow kVc2008Sp1Redist = {
    {L"{1F1C2DFC-2D24-3E06-BCB8-725134ADF989}"}, false,
    L"vc2008_sp1_redist\\", L"vcredist_x86.exe",
    {PathForm::AsIs, L" /qb"}, {PathForm::AsIs, L" /q /norestart"}, OutcomeRule::A};

const RuntimeRow kVc2008Sp1RedistV9030729 = {
    {L"{9BE518E6-ECC6-35A9-88E4-87755C07200F}"}, false,
    L"vc2008_sp1_redist_V9030729\\", L"vcredist_x86.exe",
    {PathForm::AsIs, L" /qb"}, {PathForm::AsIs, L" /q /norestart"}, OutcomeRule::A};

const RuntimeRow kVc2008X64Redist = {
    {L"{8220EEFE-38CD-377E-8595-13398D740ACE}"}, true,
    L"vc2008_X64_redist\\", L"vcredist_x64.exe",
    {PathForm::Quoted, L" /qb"}, {PathForm::Quoted, L" /q"}, OutcomeRule::C};

const RuntimeRow kVc2008Sp1RedistX64V9030729 = {
    {L"{5FCE6D76-F5DC-37AB-B2B8-22AB8CEDB1D4}"}, true,
    L"vc2008_sp1_redist_x64_V9030729\\", L"vcredist_x64.exe",
    {PathForm::AsIs, L" /qb"}, {PathForm::AsIs, L" /q /norestart"}, OutcomeRule::A};

const RuntimeRow kVc2010Redist = {
    {L"{196BB40D-1578-3D01-B289-BEFC77A11A1E}"}, false,
    L"vc2010_redist\\", L"vcredist_x86.exe",
    {PathForm::Quoted, L" /passive /norestart"}, {PathForm::Quoted, L" /q"}, OutcomeRule::A};

const RuntimeRow kVc2010X64Redist = {
    {L"{1D8E6291-B0D5-35EC-8441-6616F567A0F7}"}, true,
    L"vc2010_X64_redist\\", L"vcredist_x64.exe",
    {PathForm::Quoted, L" /passive /norestart"}, {PathForm::Quoted, L" /q"}, OutcomeRule::C};

// --- The shared procedure ---

bool NotNeededHere(const RuntimeRow& row) { return row.x64Only && !IsNativeX64(); }

bool RuntimeInstalled(const RuntimeRow& row) {
  if (NotNeededHere(row)) return true;
  return std::any_of(row.productCodes.begin(), row.productCodes.end(),
                     [](const wchar_t* code) { return AnyProductInstalled({code}); });
}

// Runs the row's installer at `path` and judges its exit code; messages name the path.
void RunRuntimeInstaller(const RuntimeRow& row, const os::Text& path, InstallMode mode) {
  const Arguments& arguments = mode == InstallMode::Interactive ? row.interactive : row.silent;
  os::Text commandLine = arguments.form == PathForm::Quoted ? QuotedCommand(path, arguments.text)
                                                            : PathCommand(path, arguments.text);
  ApplyOutcome(row.rule, mode, RunInstaller(commandLine), path);
}

void InstallRuntime(const RuntimeRow& row, InstallMode mode) {
  if (NotNeededHere(row)) return;
  RunRuntimeInstaller(row, LocateInstaller(row.subFolder, row.file), mode);
}

// --- The 2008 run-time: a package or an installer, by the user's language ---

struct Vc2008Installer {
  os::Text path;
  bool isPackage;  // the package, installed through msiexec; else the installer
};

// The preferred file under both folders, then the other file under the prerequisites
// folder; when none exists, the other file under the common folder, untested.
Vc2008Installer LocateVc2008Installer() {
  std::uint16_t language = os::System().GetUserDefaultLangId();
  bool installerFirst = std::find(std::begin(kVc2008InstallerFirstLanguages), std::end(kVc2008InstallerFirstLanguages),
                                  language) != std::end(kVc2008InstallerFirstLanguages);
  os::Text preferred = installerFirst ? kVc2008Redist.file : kVc2008Package;
  os::Text alternative = installerFirst ? kVc2008Package : kVc2008Redist.file;
  const os::Text sub = kVc2008Redist.subFolder;
  os::Text prerequisites = PrerequisitesFolder();
  os::Text common = CommonFolder();
  const Vc2008Installer tested[] = {{prerequisites + sub + preferred, !installerFirst},
                                    {common + sub + preferred, !installerFirst},
                                    {prerequisites + sub + alternative, installerFirst}};
  for (const auto& candidate : tested) {
    if (FileExists(candidate.path)) return candidate;
  }
  return {common + sub + alternative, installerFirst};
}

void InstallVc2008Redist(InstallMode mode) {
  Vc2008Installer installer = LocateVc2008Installer();
  if (!installer.isPackage) {
    RunRuntimeInstaller(kVc2008Redist, installer.path, mode);
    return;
  }
  std::uint32_t exitCode = kNoExitCode;
  if (mode == InstallMode::Interactive) {
    RunMsiexec(QuotedCommand(installer.path, L""), true, exitCode);
  } else {
    RunMsiexecQuiet(installer.path, true, exitCode);
  }
  ApplyOutcome(kVc2008Redist.rule, mode, exitCode, installer.path);
}

}  // namespace

// A member that is its row and nothing else.
#define RUVUVARA_RUNTIME_MEMBER(Class, row)                                           \
  bool Class::IsInstalled() { return RuntimeInstalled(row); }                         \
  void Class::Install() { InstallRuntime(row, InstallMode::Interactive); }           \
  void Class::InstallSilently() { InstallRuntime(row, InstallMode::Silent); }

RUVUVARA_RUNTIME_MEMBER(CVC2005RedistPrerequisite, kVc2005Redist)
RUVUVARA_RUNTIME_MEMBER(CVC2005SP1RedistPrerequisite, kVc2005Sp1Redist)
RUVUVARA_RUNTIME_MEMBER(CVC2005SP1WithAtlFixRedistPrerequisite, kVc2005Sp1WithAtlFixRedist)
RUVUVARA_RUNTIME_MEMBER(CVC2005RedistX64Prerequisite, kVc2005X64Redist)
RUVUVARA_RUNTIME_MEMBER(CVC2008SP1WithAtlFixRedistPrerequisite, kVc2008Sp1Redist)
RUVUVARA_RUNTIME_MEMBER(VC2008SP1WithAtlFixRedistPrerequisiteV9030729, kVc2008Sp1RedistV9030729)
RUVUVARA_RUNTIME_MEMBER(CVC2008Redistx64, kVc2008X64Redist)
RUVUVARA_RUNTIME_MEMBER(VC2008SP1WithAtlFixRedistPrerequisiteX64V9030729, kVc2008Sp1RedistX64V9030729)
RUVUVARA_RUNTIME_MEMBER(CVC2010RedistPrerequisite, kVc2010Redist)
RUVUVARA_RUNTIME_MEMBER(VC2010Redistx64prerequisite, kVc2010X64Redist)

#undef RUVUVARA_RUNTIME_MEMBER

bool CVC2008RedistPrerequisite::IsInstalled() { return RuntimeInstalled(kVc2008Redist); }
void CVC2008RedistPrerequisite::Install() { InstallVc2008Redist(InstallMode::Interactive); }
void CVC2008RedistPrerequisite::InstallSilently() { InstallVc2008Redist(InstallMode::Silent); }
