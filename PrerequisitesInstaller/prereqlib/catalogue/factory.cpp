#include "prereqlib/catalogue/factory.h"

#include <cwctype>
#include <functional>

#include "prereqlib/catalogue/applications.h"
#include "prereqlib/catalogue/dotnet_framework.h"
#include "prereqlib/catalogue/visual_cpp_runtimes.h"
#include "prereqlib/catalogue/windows_components.h"
#include "prereqlib/platform/exceptions.h"
#include "prereqlib/platform/string_table.h"
#include "prereqlib/platform/text_format.h"

namespace {

// Empty until the first "jre..." identifier is handled. Requests for other prerequisites leave it
// as it was, so it can outlast the request that set it.
os::Text g_requiredJreVersion;

// A display text: a string-table number or a fixed text.
struct Text {
  // Get looks at the pointer to choose the source, so the number counts only while `fixed` is
  // null. The pointer is not owned: the characters must outlive the table, as literals and the
  // constants below do.
  std::uint32_t id = 0;
  const wchar_t* fixed = nullptr;
  // Left implicit so that a table row can hold a bare 3000 or kWse30 in the same column.
  Text(std::uint32_t stringId) : id(stringId) {}  // NOLINT: table shorthand
  Text(const wchar_t* text) : fixed(text) {}      // NOLINT: table shorthand
  // The string table is read here, when an object is being created, and not while the catalogue is
  // being built.
  os::Text Get() const { return fixed != nullptr ? os::Text(fixed) : LoadResourceText(id); }
};

using Maker = std::function<std::unique_ptr<CPrerequisite>(os::Text, os::Text)>;

// Hides the concrete class behind one function type, so rows for unrelated classes fit in one
// vector. Class must derive from CPrerequisite and have a constructor taking two texts; otherwise
// the row does not compile.
template <typename Class>
Maker Make() {
  return [](os::Text dn, os::Text d) { return std::make_unique<Class>(std::move(dn), std::move(d)); };
}

// Exact needs the whole identifier to be equal; Prefix accepts any ending after the key, including
// none.
enum class Match { Exact, Prefix };

// Rows are filled by position, so reordering these fields means reordering the columns of the
// whole table. The identifier must be written in lower case: only the requested identifier is
// lowered, and a capital letter here would keep the row from matching.
struct Entry {
  const wchar_t* identifier;
  Match match;
  Maker make;
  Text displayName;
  Text description;
};

// Fixed texts for rows that have no string-table numbers. Some rows use the same constant as
// display name and description.
const wchar_t kWse30[] = L"Microsoft WSE 3.0 Runtime";
const wchar_t kWseDescription[] =
    L"The Microsoft supported add-on to the Microsoft .NET Framework.  It provides a foundation for running "
    L"applications based on Web services specifications published by Microsoft and industry partners.";
const wchar_t kTrellis[] = L"Trellis9.1 Patch 1623";
const wchar_t kMdac[] = L"Microsoft Data Access Components 2.8 SP1";
const wchar_t kDeviceControl[] = L"Ostra Mobile Device Control";
const wchar_t kIis[] = L"Microsoft Internet Information Services (IIS) (should be installed separately)";
const wchar_t kUac[] = L"User Access Control";

// In comparison order; the first match decides.
const std::vector<Entry>& Catalogue() {
  // Built once, on the first call, and then shared by reference. A new exact identifier that
  // begins with "jre" or "vc2008_x64_redist" has to stand above that prefix row, or the prefix row
  // will take it first. Two rows may name the same class, as "vc2008_sp1_redist" and
  // "vc2008_sp1_with_atl_fix_redist" do, which makes them aliases.
  static const std::vector<Entry> entries = {
      {L"dotnet20downloadlink", Match::Exact, Make<CDotNetFramework20PrerequisiteDownloadLink>(), 3000, 3001},
      {L"dotnet11", Match::Exact, Make<CDotNetFramework11Prerequisite>(), 3020, 3021},
      {L"dotnet20", Match::Exact, Make<CDotNetFramework20Prerequisite>(), 3000, 3001},
      {L"wse20sp3", Match::Exact, Make<CWSE20SP3Prerequisite>(), 3012, 3013},
      {L"wse30", Match::Exact, Make<CWSE30Prerequisite>(), kWse30, kWseDescription},
      {L"msi31", Match::Exact, Make<CWindowsInstaller31Prerequisite>(), 3002, 3009},
      {L"msxml3sp4", Match::Exact, Make<CMSXML3SP4Prerequisite>(), 3014, 3015},
      {L"msxml6", Match::Exact, Make<CMSXML6Prerequisite>(), 3018, 3019},
      {L"vc2005redist", Match::Exact, Make<CVC2005RedistPrerequisite>(), 3016, 3017},
      {L"vc2005_sp1_redist", Match::Exact, Make<CVC2005SP1RedistPrerequisite>(), 3022, 3023},
      {L"trellis91p1623", Match::Exact, Make<CTrellis91P1623PatchPrerequisite>(), kTrellis, kTrellis},
      {L"mdac28", Match::Exact, Make<CMDAC28Prerequisite>(), kMdac, kMdac},
      {L"devicecontrol", Match::Exact, Make<CDeviceControlPrerequisite>(), kDeviceControl, kDeviceControl},
      {L"iis_verification", Match::Exact, Make<CIISPrerequisite>(), kIis, kIis},
      {L"script_dbg", Match::Exact, Make<CScriptDebuggerPrerequisite>(), 3026, 3027},
      {L"wscript_56_win2k", Match::Exact, Make<CWindowsScript56Prerequisite>(), 3024, 3025},
      {L"vc2008_redist", Match::Exact, Make<CVC2008RedistPrerequisite>(), 3028, 3029},
      {L"dotnet35", Match::Exact, Make<CDotNetFramework35Prerequisite>(), 3030, 3031},
      {L"dotnet35_sp1", Match::Exact, Make<CDotNetFramework35SP1Prerequisite>(), 3032, 3033},
      {L"dotnet35_detect_only", Match::Exact, Make<CDotNetFramework35DetectOnlyPrerequisite>(), 3030, 3031},
      {L"sql_server_express_2k5", Match::Exact, Make<CSQLServerExpress2K5Prerequisite>(), 3034, 3035},
      {L"vs2008_shell_sp1_isolated_redist", Match::Exact, Make<CVS2008ShellSP1IsolatedRedistPrerequisite>(), 3036, 3037},
      {L"msade2007", Match::Exact, Make<CAccessDatabaseEngine2007Prerequsite>(), 3042, 3043},
      {L"vc2005_sp1_with_atl_fix_redist", Match::Exact, Make<CVC2005SP1WithAtlFixRedistPrerequisite>(), 3022, 3023},
      {L"vc2008_sp1_with_atl_fix_redist", Match::Exact, Make<CVC2008SP1WithAtlFixRedistPrerequisite>(), 3038, 3039},
      {L"mstsc6_win2k3", Match::Exact, Make<CTSClient6forWin2K3Prerequisite>(), 3058, 3059},
      {L"vstor30", Match::Exact, Make<CVSTOR30Prerequisite>(), 3052, 3053},
      {L"strawberry_perl_510", Match::Exact, Make<CStrawberryPerl510Prerequisite>(), 3054, 3055},
      {L"ostrasu", Match::Exact, Make<COstraSU5Prerequisite>(), 3056, 3057},
      {L"dotnet35_sp1_detect_only", Match::Exact, Make<CDotNetFramework35SP1DetectOnlyPrerequisite>(), 3032, 3033},
      {L"sql_server_express_2k8", Match::Exact, Make<CSQLServerExpress2K8Prerequisite>(), 3044, 3045},
      {L"msi45", Match::Exact, Make<CWindowsInstaller45Prerequisite>(), 3050, 3051},
      {L"vmplayer", Match::Exact, Make<CVMwarePlayer30Prerequisite>(), 3046, 3047},
      {L"vix", Match::Exact, Make<CVIX18Prerequisite>(), 3060, 3061},
      {L"dotnet40_detect_only", Match::Exact, Make<CDotNetFramework40DetectOnlyPrerequisite>(), 3062, 3063},
      {L"dotnet40", Match::Exact, Make<CDotNetFramework40Prerequisite>(), 3062, 3063},
      {L"vc2010_redist", Match::Exact, Make<CVC2010RedistPrerequisite>(), 3064, 3065},
      {L"uac", Match::Exact, Make<CUACPrerequisite>(), kUac, kUac},
      {L"vc2005_x64_redist", Match::Exact, Make<CVC2005RedistX64Prerequisite>(), 3066, 3067},
      {L"wicinstaller", Match::Exact, Make<WindowsImagingComponentPrerequisite>(), 3068, 3069},
      {L"jre", Match::Prefix, Make<CJREPrerequisite>(), L"", L""},  // texts from the identifier, below
      {L"vc2008_x64_redist", Match::Prefix, Make<CVC2008Redistx64>(), 3071, 3072},
      {L"vc2008_sp1_redist_v9030729", Match::Exact, Make<VC2008SP1WithAtlFixRedistPrerequisiteV9030729>(), 3076, 3077},
      {L"vc2010_x64_redist", Match::Exact, Make<VC2010Redistx64prerequisite>(), 3078, 3079},
      {L"vc2008_sp1_redist", Match::Exact, Make<CVC2008SP1WithAtlFixRedistPrerequisite>(), 3038, 3039},
      {L"vc2008_sp1_redist_x64_v9030729", Match::Exact, Make<VC2008SP1WithAtlFixRedistPrerequisiteX64V9030729>(), 3076, 3077},
  };
  return entries;
}

}  // namespace

std::vector<BuiltInIdentifier> BuiltInIdentifiers() {
  std::vector<BuiltInIdentifier> identifiers;
  // Copies the keys in table order, so a caller that tests them in sequence, honouring the prefix
  // flag, reaches the same row as CreatePrerequisite.
  for (const auto& entry : Catalogue()) identifiers.push_back({entry.identifier, entry.match == Match::Prefix});
  return identifiers;
}

// Returns a reference to the shared variable, not a snapshot: a later "jre..." request changes
// what the caller sees through it. Copy the text to keep a particular version.
const os::Text& RequiredJreVersion() { return g_requiredJreVersion; }

os::Text JreVersionOfIdentifier(const os::Text& identifier) {
  return identifier.size() > 3 ? identifier.substr(3, 3) : os::Text();
}

std::unique_ptr<CPrerequisite> CreatePrerequisite(const os::Text& identifier) {
  os::Text id = LowerCase(identifier);
  for (const auto& entry : Catalogue()) {
    os::Text key = entry.identifier;
    bool matches = entry.match == Match::Exact ? id == key : id.compare(0, key.size(), key) == 0;
    if (!matches) continue;
    std::unique_ptr<CPrerequisite> prerequisite;
    if (key == L"jre") {
      g_requiredJreVersion = JreVersionOfIdentifier(id);
      prerequisite = entry.make(id, L"JAVA Runtime Environment" + g_requiredJreVersion);
    } else {
      prerequisite = entry.make(entry.displayName.Get(), entry.description.Get());
    }
    prerequisite->SetIdentifier(id);
    return prerequisite;
  }
  throw CDescriptiveException(FillInserts(LoadResourceText(IDS_UNKNOWN_PREREQUISITE), {id}));
}
