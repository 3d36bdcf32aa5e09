// The prerequisites a product needs, read from the two configuration files into lists
// of prerequisite objects, and the collectors that pick out the missing ones. The ini
// form names built-in prerequisites (CreatePrerequisite); each <Prerequisite> element of
// the xml form becomes a generic prerequisite (CreateXmlPrerequisite). Readers only
// append: reading twice lists the same prerequisites twice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/xml.h"
#include "prereqlib/catalogue/prerequisite.h"

// The buffer the [Prerequisites] section of ruvuvara.ini is read into, in characters:
// the lines that do not fit are not read.
inline constexpr std::uint32_t kPrerequisitesSectionCapacity = 32767;

using PrerequisiteList = std::vector<std::unique_ptr<CPrerequisite>>;
using XmlPrerequisiteList = std::vector<std::unique_ptr<CXmlPrerequisite>>;

// The lists of the interactive mode, owned by the application for the whole run; each
// list owns its objects. The paths are fixed when the object is created.
class PrerequisiteLists {
 public:
  PrerequisiteLists();

  PrerequisiteList m_iniList;              // the ini form's entries, in file order
  XmlPrerequisiteList m_visibleXmlList;    // shown in the prerequisites dialog
  XmlPrerequisiteList m_unlistedXmlList;   // DisplayInList set to something but "true"
  XmlPrerequisiteList m_hiddenXmlList;     // HideFromUser "true"
  os::Text m_iniPath;
  os::Text m_xmlPath;
};

// The lists of the silent mode, owned by the application.
struct SilentPrerequisiteLists {
  PrerequisiteList m_iniList;
  XmlPrerequisiteList m_xmlList;
};

// The missing prerequisites as the dialog and the installation loops take them, owned
// by the application; records are copies.
struct MissingPrerequisiteLists {
  std::vector<CPrerequisiteInfo> m_iniList;
  std::vector<CXmlPrerequisiteInfo> m_visibleXmlList;
  std::vector<CXmlPrerequisiteInfo> m_unlistedXmlList;
  std::vector<CXmlPrerequisiteInfo> m_hiddenXmlList;
};

// One entry per line of the ini file's [Prerequisites] section: the text after the
// first "=" with every further "=" dropped names the prerequisite; the key plays no
// part. An unknown name raises CDescriptiveException; objects appended before stay.
void LoadIniPrerequisites(PrerequisiteLists& lists);
// Every //Prerequisites//Prerequisite element of the xml file into the visible, the
// unlisted or the hidden list. An element without child nodes yields nothing; a
// malformed file yields nothing (after the format message).
void LoadXmlPrerequisites(PrerequisiteLists& lists);

// As LoadIniPrerequisites, from GetIniConfigPath() into the silent ini list; logs to
// `logFile`.
void ReadPrerequisiteItems(const os::Text& logFile, SilentPrerequisiteLists& silent);
// As LoadXmlPrerequisites, every prerequisite into the silent xml list; logs to `logFile`.
void ReadXmlPrerequisiteItems(const os::Text& logFile, SilentPrerequisiteLists& silent);

// Appends, in list order, GetInfo() of every ini-list object whose IsInstalled is false.
// What IsInstalled raises leaves the collector; records appended before stay.
void CollectMissingPrerequisites(PrerequisiteLists& lists, std::vector<CPrerequisiteInfo>& missing);

enum class XmlListKind { Visible, Unlisted, Hidden };
// The same over one of the three xml lists, appending copies of the records.
void CollectMissingXmlPrerequisites(PrerequisiteLists& lists, XmlListKind which,
                                    std::vector<CXmlPrerequisiteInfo>& missing);

// One <Prerequisite> element read into a record (fields by exact element name; the k-th
// child node of a list group fills entry k, whatever its kind; entries beyond a list's
// capacity are dropped); false when the element has no child nodes: it defines nothing.
bool ReadXmlPrerequisiteRecord(os::IXmlNode& element, CXmlPrerequisiteInfo& record);

// The element names the reader reads below a <Prerequisite>, for tools that check a
// file: the text fields, and the groups with what each reads below itself.
enum class XmlGroupKind {
  Fields,   // fields of the group itself (Option, Version, CommandArguments)
  Entries,  // each child is an entry read by the fields (RegKeys, Installers, ...)
  Texts,    // each child is an entry read whole as a text (Privileges, ProductCodes)
};
struct XmlFieldGroup {
  os::Text element;
  XmlGroupKind kind;
  std::vector<os::Text> fields;  // empty for Texts
};
std::vector<os::Text> XmlPrerequisiteFieldNames();
std::vector<XmlFieldGroup> XmlPrerequisiteGroups();
