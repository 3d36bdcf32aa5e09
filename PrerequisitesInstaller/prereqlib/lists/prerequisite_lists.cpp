#include "prereqlib/lists/prerequisite_lists.h"

#include "os/platform.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/generic_product.h"
#include "prereqlib/platform/log.h"

namespace {

const os::Text kPrerequisitePath = os::Text(L"//") + xml_element::kRoot + L"//" + xml_element::kPrerequisite;

// A text field of a record and the element name that fills it.
template <typename Record>
struct Field {
  const wchar_t* element;
  os::Text Record::*member;
  bool Record::*given = nullptr;  // set when the element is there, even empty
};

using Info = CXmlPrerequisiteInfo;
const Field<Info> kInfoFields[] = {
    {L"Name", &Info::Name},         {L"Description", &Info::Description},
    {L"Message", &Info::Message},   {L"URL", &Info::URL},
    {L"SearchMechanism", &Info::SearchMechanism}, {L"UpgradeCode", &Info::UpgradeCode},
    {L"OSArch", &Info::OSArch},     {L"VersionNT", &Info::VersionNT},
    {L"FilePath", &Info::FilePath}, {L"DisplayInList", &Info::DisplayInList},
    {L"HideFromUser", &Info::HideFromUser},
};
const Field<CXmlOptionInfo> kOptionFields[] = {
    {L"ShowWarningMessage", &CXmlOptionInfo::ShowWarningMessage},
    {L"Hide", &CXmlOptionInfo::Hide},
    {L"Message", &CXmlOptionInfo::Message},
    {L"SkipInSilentMode", &CXmlOptionInfo::SkipInSilentMode},
};
// "ServiePack" as the configuration files spell it; "ServicePack" fills nothing.
const Field<CXmlVersionInfo> kVersionFields[] = {
    {L"Major", &CXmlVersionInfo::Major}, {L"Minor", &CXmlVersionInfo::Minor},
    {L"Build", &CXmlVersionInfo::Build}, {L"ServiePack", &CXmlVersionInfo::ServiePack},
    {L"HotFix", &CXmlVersionInfo::HotFix},
};
const Field<CXmlCommandArgumentsInfo> kCommandArgumentFields[] = {
    {L"Silent", &CXmlCommandArgumentsInfo::Silent},
    {L"Normal", &CXmlCommandArgumentsInfo::Normal},
};
const Field<CXmlRegKeyInfo> kRegKeyFields[] = {
    {L"Root", &CXmlRegKeyInfo::Root},
    {L"Key", &CXmlRegKeyInfo::Key},
    {L"ValueName", &CXmlRegKeyInfo::ValueName},
    {L"Type", &CXmlRegKeyInfo::Type},
    {L"ExpectedValue", &CXmlRegKeyInfo::ExpectedValue},
    {L"OperatingSystems", &CXmlRegKeyInfo::OperatingSystems},
    {L"Condition", &CXmlRegKeyInfo::Condition},
};
const Field<CXmlInstallerInfo> kInstallerFields[] = {
    {L"Path", &CXmlInstallerInfo::Path},
    {L"LCID", &CXmlInstallerInfo::LCID},
    {L"OperatingSystems", &CXmlInstallerInfo::OperatingSystems},
    {L"OSArch", &CXmlInstallerInfo::OSArch},
    {L"Parameter", &CXmlInstallerInfo::Parameter},
    {L"Sha256", &CXmlInstallerInfo::Sha256, &CXmlInstallerInfo::Sha256Given},
};
const Field<CXmlOperatingSystemInfo> kOperatingSystemFields[] = {
    {L"Name", &CXmlOperatingSystemInfo::Name},
    {L"MajorVersion", &CXmlOperatingSystemInfo::MajorVersion},
    {L"MinorVersion", &CXmlOperatingSystemInfo::MinorVersion},
    {L"BuildNumber", &CXmlOperatingSystemInfo::BuildNumber},
    {L"ServicePackMajor", &CXmlOperatingSystemInfo::ServicePackMajor},
    {L"ServicePackMinor", &CXmlOperatingSystemInfo::ServicePackMinor},
    {L"ProductType", &CXmlOperatingSystemInfo::ProductType},
    {L"Condition", &CXmlOperatingSystemInfo::Condition},
};

// Sets the field that `name` names to the node's text; false when no field has that
// name. The text is read only for a known name: a large unknown element costs nothing.
template <typename Record, std::size_t N>
bool SetField(const Field<Record> (&fields)[N], Record& record, const os::Text& name, os::IXmlNode& node) {
  for (const auto& field : fields) {
    if (name == field.element) {
      record.*field.member = node.NodeText();
      if (field.given) record.*field.given = true;
      return true;
    }
  }
  return false;
}

// Each child of `group` whose name is a field of the record sets that field.
template <typename Record, std::size_t N>
void ReadFields(os::IXmlNode& group, Record& record, const Field<Record> (&fields)[N]) {
  for (const auto& child : group.Children()) SetField(fields, record, child->NodeName(), *child);
}

// The k-th child node of `group`, whatever its kind, sets entry k to its text; children
// beyond the list's capacity are not stored.
template <std::size_t Capacity>
void ReadTexts(os::IXmlNode& group, FixedList<os::Text, Capacity>& list) {
  std::size_t index = 0;
  for (const auto& child : group.Children()) {
    os::Text* entry = list.At(index++);
    if (entry == nullptr) return;
    *entry = child->NodeText();
  }
}

// The k-th child node of `group` fills entry k from its own children; one without
// children (a comment, a text) still uses up its index.
template <typename Entry, std::size_t Capacity, std::size_t N>
void ReadEntries(os::IXmlNode& group, FixedList<Entry, Capacity>& list, const Field<Entry> (&fields)[N]) {
  std::size_t index = 0;
  for (const auto& child : group.Children()) {
    Entry* entry = list.At(index++);
    if (entry == nullptr) return;
    ReadFields(*child, *entry, fields);
  }
}

// The groups of a <Prerequisite>: each reads its element into its part of the record.
// `fields` names what the reader reads below the group (of each entry for a list of
// entries); a list of texts reads each child whole.
struct Group {
  const wchar_t* element;
  void (*read)(os::IXmlNode& child, Info& record);
  std::vector<os::Text> (*fields)();
  XmlGroupKind kind;
};

template <typename Record, std::size_t N>
std::vector<os::Text> Names(const Field<Record> (&fields)[N]) {
  std::vector<os::Text> names;
  for (const auto& field : fields) names.push_back(field.element);
  return names;
}

std::vector<os::Text> NoNames() { return {}; }

const Group kGroups[] = {
    {L"Option", [](os::IXmlNode& c, Info& r) { ReadFields(c, r.Option, kOptionFields); },
     [] { return Names(kOptionFields); }, XmlGroupKind::Fields},
    {L"Version", [](os::IXmlNode& c, Info& r) { ReadFields(c, r.Version, kVersionFields); },
     [] { return Names(kVersionFields); }, XmlGroupKind::Fields},
    {L"CommandArguments", [](os::IXmlNode& c, Info& r) { ReadFields(c, r.CommandArguments, kCommandArgumentFields); },
     [] { return Names(kCommandArgumentFields); }, XmlGroupKind::Fields},
    {L"Privileges", [](os::IXmlNode& c, Info& r) { ReadTexts(c, r.Privileges); }, NoNames, XmlGroupKind::Texts},
    {L"ProductCodes", [](os::IXmlNode& c, Info& r) { ReadTexts(c, r.ProductCodes); }, NoNames, XmlGroupKind::Texts},
    {L"RegKeys", [](os::IXmlNode& c, Info& r) { ReadEntries(c, r.RegKeys, kRegKeyFields); },
     [] { return Names(kRegKeyFields); }, XmlGroupKind::Entries},
    {L"Installers", [](os::IXmlNode& c, Info& r) { ReadEntries(c, r.Installers, kInstallerFields); },
     [] { return Names(kInstallerFields); }, XmlGroupKind::Entries},
    {L"SupportedOperatingSystems",
     [](os::IXmlNode& c, Info& r) { ReadEntries(c, r.SupportedOperatingSystems, kOperatingSystemFields); },
     [] { return Names(kOperatingSystemFields); }, XmlGroupKind::Entries},
};

void ReadChild(os::IXmlNode& child, Info& record) {
  const os::Text name = child.NodeName();
  if (SetField(kInfoFields, record, name, child)) return;
  for (const auto& group : kGroups) {
    if (name == group.element) return group.read(child, record);
  }
}

bool IsTrue(const os::Text& text) {
  if (text.size() != 4) return false;
  const wchar_t* word = L"true";
  for (std::size_t i = 0; i < 4; ++i) {
    wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? static_cast<wchar_t>(text[i] - L'A' + L'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// The list a prerequisite of the interactive mode belongs to: DisplayInList decides
// before HideFromUser; an empty DisplayInList counts as "true".
XmlPrerequisiteList& ListFor(PrerequisiteLists& lists, const Info& record) {
  if (!record.DisplayInList.empty() && !IsTrue(record.DisplayInList)) return lists.m_unlistedXmlList;
  if (!record.HideFromUser.empty() && IsTrue(record.HideFromUser)) return lists.m_hiddenXmlList;
  return lists.m_visibleXmlList;
}

template <typename Append>
void ReadIniItems(const os::Text& iniPath, Append append) {
  for (const os::Text& line : os::Ini().GetSection(iniPath, L"Prerequisites", kPrerequisitesSectionCapacity)) {
    // Only the value counts: everything after the first "=", without any further "=".
    os::Text value;
    std::size_t equals = line.find(L'=');
    if (equals != os::Text::npos) {
      for (std::size_t i = equals + 1; i < line.size(); ++i) {
        if (line[i] != L'=') value += line[i];
      }
    }
    append(CreatePrerequisite(value));
  }
}

// Every prerequisite element of the xml file, read and created in document order and
// appended to the list that `listFor` chooses by its record.
template <typename ListFor>
void ReadXmlItems(const os::Text& xmlPath, ListFor listFor) {
  XmlText text = ReadSharedXmlFileText(xmlPath);
  ComScope com;
  if (!com.Ok()) return;
  for (const auto& element : SelectXmlNodes(text, kPrerequisitePath)) {
    Info record;
    if (!ReadXmlPrerequisiteRecord(*element, record)) continue;
    XmlPrerequisiteList& list = listFor(record);
    list.push_back(CreateXmlPrerequisite(std::move(record)));
  }
}

void Log(const os::Text& logFile, const wchar_t* level, const wchar_t* origin, const wchar_t* message) {
  WriteLog(logFile.c_str(), level, origin, message);
}

template <typename List, typename Record>
void CollectMissing(List& list, std::vector<Record>& missing) {
  for (const auto& prerequisite : list) {
    if (!prerequisite->IsInstalled()) missing.push_back(prerequisite->GetInfo());
  }
}

}  // namespace

std::vector<os::Text> XmlPrerequisiteFieldNames() { return Names(kInfoFields); }

std::vector<XmlFieldGroup> XmlPrerequisiteGroups() {
  std::vector<XmlFieldGroup> groups;
  for (const auto& group : kGroups) groups.push_back({group.element, group.kind, group.fields()});
  return groups;
}

PrerequisiteLists::PrerequisiteLists() : m_iniPath(GetIniConfigPath()), m_xmlPath(GetXmlConfigPath()) {}

bool ReadXmlPrerequisiteRecord(os::IXmlNode& element, CXmlPrerequisiteInfo& record) {
  auto children = element.Children();
  if (children.empty()) return false;
  for (const auto& child : children) ReadChild(*child, record);
  return true;
}

void LoadIniPrerequisites(PrerequisiteLists& lists) {
  ReadIniItems(lists.m_iniPath, [&](std::unique_ptr<CPrerequisite> p) { lists.m_iniList.push_back(std::move(p)); });
}

void LoadXmlPrerequisites(PrerequisiteLists& lists) {
  if (!ConfigFileExists(lists.m_xmlPath)) return;
  ReadXmlItems(lists.m_xmlPath, [&](const Info& record) -> XmlPrerequisiteList& { return ListFor(lists, record); });
}

void ReadPrerequisiteItems(const os::Text& logFile, SilentPrerequisiteLists& silent) {
  Log(logFile, L"ERROR", L"ReadPrerequisiteItems", L"Reading prerequisite items from configuration ini");
  ReadIniItems(GetIniConfigPath(), [&](std::unique_ptr<CPrerequisite> p) { silent.m_iniList.push_back(std::move(p)); });
}

void ReadXmlPrerequisiteItems(const os::Text& logFile, SilentPrerequisiteLists& silent) {
  const wchar_t* origin = L"ReadXmlPrerequisiteItems";
  Log(logFile, L"INFO", origin, L"Reading prerequisite items from configuration xml");
  os::Text xmlPath = GetXmlConfigPath();
  if (!ConfigFileExists(xmlPath)) {
    Log(logFile, L"INFO", origin, L"Configuration xml file does not exists");
    return;
  }
  Log(logFile, L"INFO", origin, L"Configuration xml file exists");
  ReadXmlItems(xmlPath, [&](const Info&) -> XmlPrerequisiteList& { return silent.m_xmlList; });
}

void CollectMissingPrerequisites(PrerequisiteLists& lists, std::vector<CPrerequisiteInfo>& missing) {
  CollectMissing(lists.m_iniList, missing);
}

void CollectMissingXmlPrerequisites(PrerequisiteLists& lists, XmlListKind which,
                                    std::vector<CXmlPrerequisiteInfo>& missing) {
  switch (which) {
    case XmlListKind::Visible: return CollectMissing(lists.m_visibleXmlList, missing);
    case XmlListKind::Unlisted: return CollectMissing(lists.m_unlistedXmlList, missing);
    case XmlListKind::Hidden: return CollectMissing(lists.m_hiddenXmlList, missing);
  }
}
