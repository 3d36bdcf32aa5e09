/*
 * Reads the ini and xml configuration of an installation medium and collects what is wrong as
 * findings, each with a severity, a code, a place, a message and a remedy.
 * FindConfigurationProblems locates both files, reads the ini line by line into an IniFile, then
 * loads the xml, and XmlChecker walks the result. The xml must decode, parse and pass
 * FindUnreadElements first, since the later checks depend on its tree. Settings found in both
 * forms are compared last. One vector of findings is passed through all these steps and only
 * appended to, so findings come out in the order of the checks. MediumFolders and
 * IniPrerequisiteLines go through the same readers but throw the findings away.
 */
#include "config_findings.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>

#include <pugixml.hpp>

#include "medium_links.h"
#include "medium_text.h"
#include "unread_elements.h"
#include "xml_bytes.h"
#include "xml_fields.h"
#include "setup_codes.h"
#include "os/sim/text.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/generic/installer_choice.h"
#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/generic/search_mechanisms.h"
#include "prereqlib/lists/prerequisite_lists.h"
#include "prereqlib/platform/file_helpers.h"
#include "product_installation.h"

namespace fs = std::filesystem;

namespace {

// Setup's buffers: an ini value's characters (without the terminating null), the
// [Prerequisites] section's, and the product installer's full path.
constexpr std::size_t kIniValueCharacters = kIniValueCapacity - 1;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The characters of a UTF-8 text (its bytes that start one).
std::size_t CharacterCount(const std::string& text) {
  // A UTF-8 byte of the form 10xxxxxx continues a character, and the mask 0xC0 singles those out.
  // "é" is the bytes C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not, so the result
  // is 1. Limits are compared with this count because size() would give bytes.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// ---- ruvuvara.ini ----

struct IniValue {
  // Trimmed, and without the pair of quotes that may have enclosed it.
  std::string value;
  int line = 0;
};

// What CheckIni gathers from the ini file. For an empty path it comes back with both maps empty,
// so later lookups simply find nothing.
struct IniFile {
  std::map<std::string, IniValue> product;  // lower-case key
  std::map<std::string, int> prerequisiteLines;  // each identifier read (lower case), at its first line
  // Tells an ini file that sets nothing from a medium that has none. The comparison with the xml
  // file runs only when this is true.
  bool exists = false;
};

// The built-in identifiers nearest to `identifier`, quoted: "a", "b" or "c".
std::string NearestIdentifiers(const std::string& identifier) {
  std::vector<std::string> names;
  for (const auto& known : BuiltInIdentifiers()) names.push_back(os::sim::ToUtf8(known.identifier));
  std::vector<std::string> quoted;
  for (const auto& name : NearestOnes(identifier, names)) quoted.push_back(Quoted(name));
  return OneOf(quoted);
}

// A row marked as a prefix accepts an identifier that merely starts with its name; the other rows
// need the whole text. The comparison is case-sensitive, so the caller lowers the identifier
// first.
bool IsBuiltInIdentifier(const std::string& identifier) {
  for (const auto& known : BuiltInIdentifiers()) {
    std::string name = os::sim::ToUtf8(known.identifier);
    if (known.prefix ? identifier.rfind(name, 0) == 0 : identifier == name) return true;
  }
  return false;
}

// "jre..." matches by its first letters; setup takes the three characters after them as
// the version it requires, which must read as "1.6".
void CheckJreIdentifier(const std::string& identifier, const std::string& file, int line,
                        std::vector<Finding>& findings) {
  if (identifier.rfind("jre", 0) != 0) return;
  const std::string version = os::sim::ToUtf8(JreVersionOfIdentifier(os::sim::FromUtf8(identifier)));
  // The size test comes first so that the three indexed reads stay inside the text. An identifier
  // that ends early yields a shorter version and is reported.
  const bool versionShape = version.size() == 3 && std::isdigit(static_cast<unsigned char>(version[0])) &&
                            version[1] == '.' && std::isdigit(static_cast<unsigned char>(version[2]));
  if (versionShape) return;
  std::string meant = "1.6";
  // Looks for the first digit, dot, digit after "jre" to propose the version the writer had in
  // mind. For "jre-1.6.0" position 3 holds "-", position 4 starts "1.6", and the remedy becomes
  // "jre1.6". For "jre17" nothing matches and the preset "1.6" stays. The bound is written as an
  // addition because identifier.size() - 2 would wrap on a shorter text.
  for (std::size_t at = 3; at + 2 < identifier.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(identifier[at])) && identifier[at + 1] == '.' &&
        std::isdigit(static_cast<unsigned char>(identifier[at + 2]))) {
      meant = identifier.substr(at, 3);
      break;
    }
  }
  findings.push_back({Severity::Warning, "jre-version", file, line, "[Prerequisites]",
                      Quoted(identifier) + " names the Java run-time by its first three letters, and setup takes the "
                      "three characters after them, " + Quoted(version) + ", as the version it requires",
                      "write " + Quoted("jre" + meant) + " (or the full form, such as \"jre" + meant + ".0_20\")"});
}

// Follows the rules by which Windows reads an ini file: the first section of a name counts, and
// within it the first key of a name. Section names, keys and identifiers are lowered on the way
// in, so users of the result must look them up in lower case. Each problem is added to the
// findings as its line is met.
IniFile CheckIni(const fs::path& file, std::vector<Finding>& findings) {
  IniFile ini;
  if (file.empty()) return ini;
  ini.exists = true;
  const std::string name = file.filename().string();
  std::string text = os::sim::ToUtf8(os::sim::IniFileText(ReadFileBytes(file)));
  std::string section;
  std::set<std::string> seenSections;
  bool skipping = false;  // inside a later section of a name already seen: never read
  std::size_t prerequisitesSize = 1;  // the list's closing terminator
  bool reportedFull = false;
  int number = 0;
  // The test is <= so that a last line without a line feed is still read. With "a\nb" the second
  // pass starts at 2, finds no further break and sets the position to 4, past the size of 3, which
  // ends the loop. A text that ends in a line feed gives one more empty line, which is skipped.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() + 1 : end + 1;
    ++number;
    std::string trimmed = Trimmed(line);
    if (trimmed.empty()) continue;
    // Windows reads a UTF-8 byte-order mark as the characters "\u00ef\u00bb\u00bf": a
    // section header after it on the first line is no header.
    const std::string kUtf8MarkAsText = "\xC3\xAF\xC2\xBB\xC2\xBF";
    // The line is not left here. It still begins with the mark, so the header test below fails and
    // the section name stays empty. The lines under it therefore belong to no section until the
    // next header, which is the effect the finding describes.
    if (number == 1 && trimmed.rfind(kUtf8MarkAsText + "[", 0) == 0) {
      std::string header = Trimmed(trimmed.substr(kUtf8MarkAsText.size()));
      findings.push_back({Severity::Error, "utf8-byte-order-mark", name, number, header,
                          "the file begins with a UTF-8 byte-order mark, which Windows reads as text: the section " +
                              header + " on the first line is never read",
                          "save the file without a byte-order mark (ANSI), or as UTF-16 (Unicode), or begin it with "
                          "a comment line"});
    }
    if (trimmed[0] == '[') {
      // For "[Product]" the bracket is at 8, so 7 characters from position 1 are taken. Without a
      // closing bracket the rest of the line serves as the name.
      std::size_t close = trimmed.find(']');
      section = Lowered(Trimmed(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      // insert reports false when the name was already in the set, which marks this section as a
      // repeat. The flag is set anew at each header, so a fresh section after a repeated one is
      // read again.
      skipping = !seenSections.insert(section).second;
      // Repeats are reported only for the two sections this function uses; other repeated sections
      // are passed over silently.
      if (skipping && (section == "product" || section == "prerequisites")) {
        findings.push_back({Severity::Warning, "section-repeated", name, number, "[" + section + "]",
                            "a second [" + section + "] section is never read: only the first section of a name counts",
                            "move its lines into the first [" + section + "] section"});
      }
      continue;
    }
    if (skipping) continue;
    std::size_t equals = trimmed.find('=');
    if (section == "product" && equals != std::string::npos) {
      std::string key = Lowered(Trimmed(trimmed.substr(0, equals)));
      std::string value = Trimmed(trimmed.substr(equals + 1));
      // Takes off one pair of matching quotes, single or double. The length test keeps a lone
      // quote from being matched with itself. Blanks inside the quotes survive, because trimming
      // took place before.
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
      }
      const std::size_t characters = CharacterCount(value);
      if (characters > kIniValueCharacters) {
        findings.push_back({Severity::Warning, "text-too-long", name, number, "[Product] " + key,
                            "the value has " + std::to_string(characters) + " characters; setup reads the first " +
                                std::to_string(kIniValueCharacters) + " and cuts the rest",
                            "shorten the value to at most " + std::to_string(kIniValueCharacters) + " characters"});
      }
      ini.product.insert({key, {value, number}});  // the first key of a name counts
    }
    if (section != "prerequisites" || trimmed[0] == ';') continue;
    // Each line costs its characters plus one terminator, on top of the 1 for the closing
    // terminator. Two lines of 10 characters make 1 + 11 + 11 = 23. Empty lines and those starting
    // with a semicolon were left out above and cost nothing.
    prerequisitesSize += CharacterCount(trimmed) + 1;
    if (reportedFull) continue;  // setup never reads the lines after the overflow
    if (prerequisitesSize > kPrerequisitesSectionCapacity) {
      reportedFull = true;
      findings.push_back(
          {Severity::Error, "section-too-long", name, number, "[Prerequisites]",
           "the section does not fit its " + std::to_string(kPrerequisitesSectionCapacity) +
               "-character buffer from this line on: the line is cut and the lines after it are not read",
           "shorten the section (fewer or shorter lines)"});
      continue;  // what is left of the line is cut somewhere: its name cannot be judged
    }
    // The identifier is what follows the first equals sign, with further equals signs dropped:
    // "x=jre=1.6" gives "jre1.6". A line without an equals sign leaves it empty, and it is then
    // reported as naming no prerequisite.
    std::string identifier;
    if (equals != std::string::npos) {
      for (char c : Trimmed(trimmed.substr(equals + 1))) {
        if (c != '=') identifier += c;
      }
    }
    identifier = Lowered(identifier);
    // emplace does not overwrite, so a repeated identifier keeps its first line. Unknown and empty
    // identifiers are recorded too; the map is not a list of valid ones.
    ini.prerequisiteLines.emplace(identifier, number);
    CheckJreIdentifier(identifier, name, number, findings);
    if (!IsBuiltInIdentifier(identifier)) {
      const std::string nearest = NearestIdentifiers(identifier);
      findings.push_back({Severity::Error, "unknown-identifier", name, number, "[Prerequisites]",
                          (identifier.empty() ? std::string("the line names no prerequisite")
                                              : Quoted(identifier) + " is not a built-in prerequisite") +
                              ": setup shows message 3007 and the run ends (exit code " +
                              SetupCodeText(RunEvent::ConfigurationUnusable) + ")",
                          "write a built-in identifier (the nearest: " + nearest + "; see docs/configuration.md)"});
    }
  }
  return ini;
}

// ---- ruvuvara.xml ----

int ColumnAt(const std::string& text, std::ptrdiff_t offset) {
  // Searches back from the character before the offset, so that a break exactly at the offset does
  // not count as the start of its line. In "ab\ncd" offset 4 finds the break at 2 and gives 4 - 3
  // + 1 = 2. On the first line no break is found and the column is the offset plus 1. Columns
  // count bytes, not characters.
  std::size_t lineStart =
      offset > 0 ? text.find_last_of("\r\n", static_cast<std::size_t>(offset - 1)) : std::string::npos;
  return static_cast<int>(offset - (lineStart == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(lineStart) + 1)) + 1;
}

// A finding when the file does not hold the encoding it declares.
bool CheckEncoding(const XmlBytes& xml, const std::string& bytes, const std::string& name, std::vector<Finding>& findings) {
  // An empty problem is the sign that the bytes were decoded. The return value tells LoadXml
  // whether it may go on to parse.
  if (xml.problem.empty()) return true;
  // The bad offset is a position in the raw bytes, so the line is counted in those and not in the
  // decoded text, whose offsets can differ.
  const int line = LineAt(bytes, static_cast<std::ptrdiff_t>(xml.badOffset));
  const std::string refused =
      "the system's parser refuses it, so every xml setting reads as empty and no xml "
      "prerequisite is defined; the run ends with " +
      SetupCodeText(RunEvent::ConfigurationUnusable);
  if (xml.parserRefuses) {
    findings.push_back(
        {Severity::Error, "encoding", name, 1, "",
         "the system's parser does not know the character set " + Quoted(xml.problem) + " by that name: " + refused,
         "declare the character set by a name the parser knows, such as windows-1252, iso-8859-1 "
         "or utf-8"});
  } else if (xml.problem == "utf-8") {
    findings.push_back({Severity::Error, "encoding", name, line, "",
                        "the file declares UTF-8 (or nothing, which means UTF-8) but holds bytes that are not UTF-8: " +
                            refused,
                        "save the file as UTF-8, or declare the encoding it is written in "
                        "(<?xml version=\"1.0\" encoding=\"windows-1252\"?>)"});
  } else if (xml.problem.rfind("utf-16", 0) == 0 || xml.problem == "unicode") {
    findings.push_back({Severity::Error, "encoding", name, 1, "",
                        "the file declares " + xml.problem + " but is written in single bytes: " + refused,
                        "save the file as UTF-16, or declare the encoding it is written in"});
  } else {
    findings.push_back({Severity::Error, "encoding", name, line, "",
                        "the file's bytes do not fit the declared encoding " + Quoted(xml.problem) + ": " + refused,
                        "save the file in the declared encoding, or declare the one it is written in"});
  }
  return false;
}

// Holds what the element checks share: the text, the file's name and the list of findings. The
// text must be the very one the document was parsed from, because node offsets are turned into
// lines by counting in it. Text and findings are held by reference and must outlive the checker.
class XmlChecker {
 public:
  XmlChecker(const std::string& text, const std::string& name, std::vector<Finding>& findings)
      : text_(text), name_(name), findings_(findings) {}

  // Places the finding at the line of the node. Where a required child may be missing, callers
  // pass its parent instead, because a null node has no position in the text.
  void Add(Severity severity, const char* code, const pugi::xml_node& node, const std::string& where,
           const std::string& message, const std::string& fix) {
    findings_.push_back({severity, code, name_, LineAt(text_, node.offset_debug()), where, message, fix});
  }

  // A list group: capacity, comments that take a place, and entries whose first field is
  // empty, which end the list when `endsAtEmpty` names that field.
  void CheckList(const pugi::xml_node& group, const std::string& where, std::size_t capacity,
                 const char* firstField, bool commentBecomesEntry) {
    // The nodes include comments, since those take up places in the list as well. A first pass
    // reports comments and overflow; a second looks for the entry that ends the list early.
    // Indexes run from 0 and are shown from 1.
    auto nodes = ListNodes(group);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const auto& node = nodes[k];
      if (node.type() == pugi::node_comment) {
        Add(Severity::Warning, "comment-in-list", node, where,
            commentBecomesEntry
                ? "a comment inside " + std::string(group.name()) + " becomes entry " + std::to_string(k + 1) +
                      " (its text is read as a value) and moves the entries after it one place on"
                : "a comment inside " + std::string(group.name()) + " takes entry " + std::to_string(k + 1) +
                      "'s place: an entry without its first field" +
                      (firstField ? std::string(", which ends the list there") : std::string()) +
                      ", and the entries after it move one place on",
            "move the comment outside <" + std::string(group.name()) + ">");
      }
      // Equality makes this fire once, at the first node past the limit. With a capacity of 20 and
      // 23 nodes it reports at entry 21 and names all 23.
      if (k == capacity) {
        Add(Severity::Warning, "list-past-capacity", node, where,
            std::string(group.name()) + " holds " + std::to_string(nodes.size()) + " entries; setup reads the first " +
                std::to_string(capacity) + " and ignores entry " + std::to_string(capacity + 1) + " and later ones",
            "keep at most " + std::to_string(capacity) + " entries (split the prerequisite in two)");
      }
    }
    // Without a first field no entry can end the list, so there is nothing more to look for.
    if (firstField == nullptr) return;
    // Stops before the last node: an empty entry there cuts nothing off. The sum k + 1 also copes
    // with an empty list, where size() - 1 would wrap to a huge number.
    for (std::size_t k = 0; k + 1 < nodes.size() && k < capacity; ++k) {
      const auto& node = nodes[k];
      bool emptyFirst = node.type() != pugi::node_element || ChildText(node, firstField).empty();
      if (!emptyFirst) continue;
      if (node.type() == pugi::node_comment) return;  // reported above
      // The count leaves out entries that would be past the limit anyway. With 25 nodes, a
      // capacity of 20 and the fifth entry empty (k = 4) it is 20 - 4 - 1 = 15, entries 6 to 20.
      Add(Severity::Warning, "list-ends-early", node, where,
          "entry " + std::to_string(k + 1) + " of " + group.name() + " has no " + firstField +
              ": the list ends there, and the " + std::to_string(std::min(nodes.size(), capacity) - k - 1) +
              " entries after it are never read",
          "give the entry its " + std::string(firstField) + ", or remove it");
      return;
    }
  }

  // Serves prerequisites and installers alike. A missing or empty OSArch is a valid choice and
  // gives no finding.
  void CheckOsArch(const pugi::xml_node& owner, const std::string& where) {
    std::string arch = ChildText(owner, "OSArch");
    if (arch.empty() || arch == "x64" || arch == "ia64" || arch == "x86") return;
    std::string lower = Lowered(arch);
    // Maps other spellings to the exact keyword: "AMD64" is lowered to "amd64" and gives "x64". A
    // text such as "arm" matches none, stays empty, and the remedy then lists the three choices.
    std::string meant = lower == "x64" || lower == "amd64" || lower == "x86_64" ? "x64"
                        : lower == "ia64" || lower == "itanium"              ? "ia64"
                        : lower == "x86" || lower == "i386"                   ? "x86"
                                                                              : "";
    Add(Severity::Warning, "unknown-osarch", owner.child("OSArch"), where,
        "OSArch " + Quoted(arch) + " is not x64, ia64 or x86 (exact case): it fits every machine",
        meant.empty() ? "write x64, ia64 or x86, or remove the element" : "write " + Quoted(meant));
  }

  // Compares in exact case here, unlike registry entries, whose Condition is judged by
  // IsConditionKeyword. Keep the two apart when changing either.
  void CheckSystemsCondition(const pugi::xml_node& entry, const std::string& where) {
    std::string condition = ChildText(entry, "Condition");
    static const std::set<std::string> kExact = {"EQU", "LT", "GT", "LEQ", "GEQ"};
    if (kExact.count(condition)) return;
    std::string upper = Uppered(condition);
    // A keyword that is wrong only in case is proposed as it is: "leq" becomes "LEQ". Otherwise
    // the upper-case text goes to NearestCondition, so "ge" is proposed as "GEQ".
    std::string meant = kExact.count(upper) ? upper : NearestCondition(upper);
    Add(Severity::Error, "unknown-condition", entry.child("Condition") ? entry.child("Condition") : entry, where,
        (condition.empty() ? std::string("the entry has no Condition") : "Condition " + Quoted(condition) + " is not EQU, LT, GT, LEQ or GEQ (exact case here)") +
            ": the entry describes no system",
        "write " + Quoted(meant));
  }

  // Expects text already in upper case. Common abbreviations and comparison signs map to their
  // keyword; text it does not know, including an empty one, falls back to EQU.
  static std::string NearestCondition(const std::string& upper) {
    if (upper == "GE" || upper == ">=") return "GEQ";
    if (upper == "LE" || upper == "<=") return "LEQ";
    if (upper == "EQ" || upper == "=" || upper == "==") return "EQU";
    if (upper == ">") return "GT";
    if (upper == "<") return "LT";
    return "EQU";
  }

  // The systems list of a Prerequisite: child nodes of any kind, up to the first entry
  // without Name.
  void CheckSystems(const pugi::xml_node& group, const std::string& where) {
    // Both calls take the same limit and first field. If one were changed alone, conditions would
    // be judged over another stretch of the list than the one whose end is reported.
    CheckList(group, where, 20, "Name", false);
    ForEachReadEntry(group, 20, "Name", [&](const pugi::xml_node& node, std::size_t k) {
      CheckSystemsCondition(node, where + "/" + node.name() + "[" + std::to_string(k) + "]");
    });
  }

  // The product's systems: the OperatingSystem elements of every top-level group, in
  // document order; the first 20 count.
  void CheckProductSystems(const pugi::xml_document& doc) {
    // The entries are counted across all groups, so CheckList, which sees one group at a time,
    // does not fit here. The 21st entry gives the finding and ends the loop; conditions past the
    // limit are not judged.
    std::size_t k = 0;
    auto entries = doc.select_nodes("/Prerequisites/SupportedOperatingSystems/OperatingSystem");
    for (const auto& found : entries) {
      pugi::xml_node entry = found.node();
      if (++k > 20) {
        Add(Severity::Warning, "list-past-capacity", entry, "SupportedOperatingSystems",
            "the product lists " + std::to_string(entries.size()) + " systems; setup reads the first 20 and ignores "
            "the rest, so a system only they describe is refused",
            "keep at most 20 OperatingSystem entries");
        break;
      }
      CheckSystemsCondition(entry, "SupportedOperatingSystems/OperatingSystem[" + std::to_string(k) + "]");
    }
  }

  // Root counts only for a REG_DWORD or REG_SZ entry, Condition only when it also has
  // an ExpectedValue; another Type checks that Key exists under HKEY_LOCAL_MACHINE.
  void CheckRegKey(const pugi::xml_node& key, const std::string& where) {
    // The checks below do not exclude one another, so one entry can give several findings. Most
    // depend on whether the value is read at all, which the exact-case Type decides.
    std::string root = ChildText(key, "Root");
    std::string type = ChildText(key, "Type");
    std::string condition = ChildText(key, "Condition");
    const bool readsValue = type == "REG_DWORD" || type == "REG_SZ";
    if (readsValue && !HiveFromName(os::sim::FromUtf8(root))) {
      static const std::map<std::string, std::string> kShort = {
          {"hklm", "HKEY_LOCAL_MACHINE"}, {"hkcu", "HKEY_CURRENT_USER"}, {"hkcr", "HKEY_CLASSES_ROOT"},
          {"hku", "HKEY_USERS"},          {"hkcc", "HKEY_CURRENT_CONFIG"}};
      std::string lower = Lowered(root);
      // First tries the usual short names, then full names that differ only in case: "HKLM" and
      // "hkey_local_machine" both lead to HKEY_LOCAL_MACHINE. If neither fits, the text stays
      // empty and the remedy is a general one.
      std::string meant = kShort.count(lower) ? kShort.at(lower) : "";
      for (const char* hive : {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_USERS",
                               "HKEY_CURRENT_CONFIG"}) {
        if (Lowered(hive) == lower) meant = hive;
      }
      Add(Severity::Error, "unknown-root", key.child("Root"), where,
          "Root " + Quoted(root) + " is not a hive name setup knows (exact case): this " + type +
              " entry is never satisfied",
          meant.empty() ? "write a full hive name such as HKEY_LOCAL_MACHINE" : "write " + Quoted(meant));
    }
    // An empty Type is not reported, since it is the regular way to ask only whether the key
    // exists.
    if (!type.empty() && !readsValue) {
      std::string upper = Uppered(type);
      bool caseOnly = upper == "REG_DWORD" || upper == "REG_SZ";
      Add(Severity::Warning, "unknown-type", key.child("Type"), where,
          "Type " + Quoted(type) + " is neither REG_DWORD nor REG_SZ (exact case): the entry only checks that Key "
          "exists under HKEY_LOCAL_MACHINE; the value, ExpectedValue and Condition are not looked at",
          caseOnly ? "write " + Quoted(upper) : "write REG_DWORD or REG_SZ, or remove Type to check the key alone");
    }
    const std::string expected = ChildText(key, "ExpectedValue");
    // Condition has an effect only with an ExpectedValue to compare against, so an entry without
    // one is left alone here. A REG_SZ entry of that kind gets its own finding further down.
    if (readsValue && !expected.empty() && !IsConditionKeyword(os::sim::FromUtf8(condition))) {
      std::string upper = Uppered(condition);
      Add(Severity::Error, "unknown-condition", key.child("Condition") ? key.child("Condition") : key, where,
          (condition.empty() ? std::string("the entry has no Condition")
                             : "Condition " + Quoted(condition) + " is not EQU, LT, GT, LEQ or GEQ") +
              ": the value is never found to satisfy it (unless only one of the value and ExpectedValue has a dot), "
              "so the entry counts as not satisfied",
          "write " + Quoted(condition.empty() ? std::string("EQU") : NearestCondition(upper)));
    }
    // An ExpectedValue of "6.0" in a REG_DWORD entry is an error even when Root and Condition are
    // right: the entry would pass for any number stored, and a missing prerequisite could count as
    // present.
    if (type == "REG_DWORD" && expected.find('.') != std::string::npos) {
      Add(Severity::Error, "dword-dotted", LastChild(key, "ExpectedValue"), where,
          "a REG_DWORD value reads as a number without dots, and against the dotted ExpectedValue " + Quoted(expected) +
              " setup's comparison holds whatever the value: the entry is satisfied whenever the value exists",
          "write the ExpectedValue as a number without dots, or read a REG_SZ value that holds the dotted version");
    }
    if (type == "REG_SZ" && expected.empty()) {
      Add(Severity::Warning, "never-satisfied", key, where,
          "a REG_SZ entry without ExpectedValue is never satisfied: the prerequisite counts as missing unless "
          "another entry is satisfied",
          "give the entry an ExpectedValue, or leave Type out to check that the key exists");
    }
  }

  // Each part of OperatingSystems between commas is compared whole with the names of
  // the prerequisite's systems list (case aside): a blank beside a comma is part of it.
  // Without such a list every name fits.
  void CheckSystemNames(const pugi::xml_node& entry, bool listsSystems, const std::string& where) {
    const std::string names = ChildText(entry, "OperatingSystems");
    // Without a comma there is a single part and no list to tidy, so blanks around a single name
    // are not looked at here.
    if (!listsSystems || names.find(',') == std::string::npos) return;
    std::string tidy;
    bool blank = false;
    std::size_t start = 0;
    // Splits at the commas and rebuilds the list from trimmed parts: "A, B" gives "A" and " B",
    // sets the flag and ends as "A,B". The test is <= so that the empty part after a closing comma
    // is still visited and its comma kept.
    for (std::size_t comma = names.find(','); start <= names.size(); comma = names.find(',', start)) {
      const std::string part = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      blank = blank || Trimmed(part) != part;
      // Only the first part goes without a comma in front. Testing start as well keeps a leading
      // comma: for ",A" the first part leaves the text empty, but the second starts at 1 and still
      // adds its comma.
      tidy += (tidy.empty() && start == 0 ? "" : ",") + Trimmed(part);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (!blank) return;
    Add(Severity::Warning, "blank-in-list", LastChild(entry, "OperatingSystems"), where,
        "OperatingSystems " + Quoted(names) + ": setup compares each part between commas as written, so a part with "
        "a blank beside its comma names no system and never fits",
        "write " + Quoted(tidy));
  }

  void CheckInstaller(const pugi::xml_node& entry, const std::string& where) {
    // A comment in the group arrives here as an entry too. CheckList has already reported it, and
    // reading fields from it would only add a misleading second finding.
    if (entry.type() != pugi::node_element) return;
    std::string path = ChildText(entry, "Path");
    if (path.empty()) {
      Add(Severity::Warning, "installer-without-path", entry, where,
          "the entry has no Path: it is passed over and never runs", "give the entry its Path, or remove it");
    } else {
      // Takes the file name after the last slash of either kind, so a dot in a folder does not
      // pass for an extension: "v1.2\setup" gives "setup", which has none.
      std::string name = path.substr(path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1);
      if (name.find('.') == std::string::npos) {
        Add(Severity::Error, "installer-without-extension", entry.child("Path"), where,
            "Path " + Quoted(path) + " has no extension: when the entry is chosen, the prerequisite fails with "
            "\"File is invalid for the prerequisite ...\"",
            "name the file with its extension (.exe, .msi, .msu or .bat)");
      }
    }
    CheckOsArch(entry, where);
    std::string digest = ChildText(entry, "Sha256");
    // The checksum is optional, so an empty one is accepted. A SHA-256 digest is 32 bytes, which
    // makes 64 hexadecimal digits; both letter cases pass. Only the form is tested here, not
    // whether the digest matches the file.
    if (!digest.empty() && (digest.size() != 64 || digest.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)) {
      Add(Severity::Error, "bad-checksum", entry.child("Sha256"), where,
          "Sha256 is not 64 hexadecimal digits: the installer is refused whenever the entry is chosen",
          "write the file's SHA-256 digest, or run medium-check --write-hashes");
    }
  }

  // Setup takes an option as set only when it is exactly "1".
  void CheckOptions(const pugi::xml_node& element, const std::string& where) {
    const pugi::xml_node option = LastChild(element, "Option");
    struct {
      const char* name;
      const char* asWritten;
    } options[] = {{"SkipInSilentMode", "the prerequisite is installed in silent runs"},
                   {"ShowWarningMessage", "no warning is shown, and its installer runs"}};
    // Values that plainly mean off are not reported, because setup treats them as off as well. A
    // value such as "true" or "yes" is, since the writer expects the option to be set and it is
    // not.
    for (const auto& o : options) {
      const std::string value = ChildText(option, o.name);
      static const std::set<std::string> kMeantOff = {"", "0", "false", "no", "off"};
      if (value == "1" || kMeantOff.count(Lowered(value))) continue;
      Add(Severity::Warning, "option-not-one", LastChild(option, o.name), where,
          std::string(o.name) + " is " + Quoted(value) + ": setup takes the option as set only when it is exactly 1, "
          "so " + o.asWritten,
          "write 1");
    }
  }

  // Setup sees that an installer will not restart the machine only from the exact-case
  // switch in its argument text; otherwise an exit code asking for a restart restarts it.
  void CheckNoRestart(const pugi::xml_node& element, const std::string& where) {
    const std::string exact = os::sim::ToUtf8(kNoRestartSwitch);
    const pugi::xml_node arguments = LastChild(element, "CommandArguments");
    for (const char* mode : {"Silent", "Normal"}) {
      const std::string text = ChildText(arguments, mode);
      // The search in lowered text can succeed only if the switch constant is itself in lower
      // case. The position found is then used in the original text, which relies on Lowered
      // keeping each byte in its place. One exact occurrence anywhere in the arguments is enough
      // to leave them alone.
      const std::size_t at = Lowered(text).find(exact);
      if (at == std::string::npos || text.find(exact) != std::string::npos) continue;
      std::string mended = text;
      mended.replace(at, exact.size(), exact);
      Add(Severity::Warning, "norestart-case", LastChild(arguments, mode), where,
          std::string(mode) + " arguments " + Quoted(text) + ": setup recognises only " + exact +
              " in exact case, so when the installer asks for a restart (3010) setup restarts the machine",
          "write " + Quoted(mended));
    }
  }

  // Runs the element checks for one prerequisite. The index is its position in document order,
  // counted from 1, and the name is added in brackets so that findings on unnamed elements can
  // still be told apart.
  void CheckPrerequisite(const pugi::xml_node& element, std::size_t index) {
    std::string name = ChildText(element, "Name");
    std::string where = "Prerequisite[" + std::to_string(index) + "]" + (name.empty() ? "" : " (" + name + ")");
    if (!element.first_child()) return;  // defines nothing
    std::string mechanismText = ChildText(element, "SearchMechanism");
    std::string upper = Uppered(mechanismText);
    // Built on the first call and reused for later prerequisites. The text is compared in upper
    // case, so setup's keyword table must hold upper-case words for a match; the case of
    // SearchMechanism in the file does not matter.
    static const std::vector<std::string> kMechanisms = [] {
      std::vector<std::string> keywords;
      for (const auto& row : SearchMechanisms()) keywords.push_back(os::sim::ToUtf8(row.keyword));
      return keywords;
    }();
    if (std::find(kMechanisms.begin(), kMechanisms.end(), upper) == kMechanisms.end()) {
      std::vector<std::string> nearest;
      for (const auto& keyword : NearestOnes(upper, kMechanisms)) nearest.push_back(Quoted(keyword));
      Add(Severity::Error, "unknown-search-mechanism",
          element.child("SearchMechanism") ? element.child("SearchMechanism") : element, where,
          (mechanismText.empty() ? std::string("the prerequisite has no SearchMechanism")
                                 : "SearchMechanism " + Quoted(mechanismText) + " is not a keyword setup knows") +
              ": detection fails with \"No search mechanism is defined for the prerequisite " + name +
              "\" and the run ends (exit code " + SetupCodeText(RunEvent::Failed) + ")",
          "write " + OneOf(nearest));
    }
    CheckOsArch(element, where);
    // Each RegKeys group is treated as a list of its own, so the limit of 20 and the early end
    // apply per group and not to the sum.
    for (const auto& group : element.children("RegKeys")) {
      CheckList(group, where + "/RegKeys", 20, "Root", false);
      ForEachReadEntry(group, 20, "Root", [&](const pugi::xml_node& node, std::size_t k) {
        CheckRegKey(node, where + "/RegKeys/" + node.name() + "[" + std::to_string(k) + "]");
      });
    }
    const pugi::xml_node systems = LastChild(element, "SupportedOperatingSystems");
    const auto systemNodes = ListNodes(systems);
    // An entry without Name ends the systems list, so a group whose first entry has none counts as
    // no list at all. The last group decides when there are several.
    const bool listsSystems = !systemNodes.empty() && !ChildText(systemNodes.front(), "Name").empty();
    for (const auto& group : element.children("Installers")) {
      // No first field is given: an installer without a Path is passed over by setup and does not
      // end the list, so CheckList must not report an early end.
      CheckList(group, where + "/Installers", 30, nullptr, false);
      ForEachReadEntry(group, 30, nullptr, [&](const pugi::xml_node& node, std::size_t k) {
        const std::string place = where + "/Installers/" + node.name() + "[" + std::to_string(k) + "]";
        CheckInstaller(node, place);
        CheckSystemNames(node, listsSystems, place);
      });
    }
    // A second walk over the registry entries, because whether the prerequisite lists systems is
    // worked out only after the first.
    for (const auto& group : element.children("RegKeys")) {
      ForEachReadEntry(group, 20, "Root", [&](const pugi::xml_node& node, std::size_t k) {
        CheckSystemNames(node, listsSystems, where + "/RegKeys/" + node.name() + "[" + std::to_string(k) + "]");
      });
    }
    CheckOptions(element, where);
    CheckNoRestart(element, where);
    for (const char* list : {"ProductCodes", "Privileges"}) {
      // Entries of these two lists are plain texts without fields, so a comment is read as a value
      // in its own right. Passing true selects the message that says so.
      for (const auto& group : element.children(list)) CheckList(group, where + "/" + list, 20, nullptr, true);
    }
    for (const auto& group : element.children("SupportedOperatingSystems")) {
      CheckSystems(group, where + "/SupportedOperatingSystems");
    }
  }

 private:
  // The decoded text in which node offsets are counted.
  const std::string& text_;
  const std::string name_;
  // The caller's list, shared with the checks that run before and after this class.
  std::vector<Finding>& findings_;
};

// The xml settings of //Prerequisites//Product//<name>: the last found, as setup reads it.
std::optional<std::pair<std::string, int>> XmlSetting(const pugi::xml_document& doc, const std::string& text,
                                                       const std::string& name) {
  pugi::xml_node last = ProductSetting(doc, name);
  // An absent setting gives no value, while an element without text gives an empty string with its
  // line. The callers need the difference to name the right file and line.
  if (!last) return std::nullopt;
  return std::make_pair(TextOf(last), LineAt(text, last.offset_debug()));
}

// File names as shown in findings, not paths to open. For an absent file they hold a default name.
struct FileNames {
  std::string ini, xml;
};

void CompareForms(const IniFile& ini, const pugi::xml_document& doc, const std::string& text, const FileNames& names,
                  std::vector<Finding>& findings) {
  struct Setting {
    const char* name;
    const char* whoWins;
  } settings[] = {
      {"DisplayName",
       "the xml value names the dialog, the captions and the log; the ini value is the caption of the error box when "
       "the product's installer cannot start, and the product name in the messages of built-in prerequisites"},
      {"InstallationPath", "the xml value decides which installer starts; the ini value is never used"},
      {"PrerequisiteRelativePath",
       "built-in prerequisites ([Prerequisites] of the ini file) look in the ini folder, xml prerequisites in the xml "
       "folder"},
      {"CommonFolderRelativePath",
       "built-in prerequisites look in the ini folder, xml prerequisites in the xml folder"},
  };
  for (const auto& setting : settings) {
    // The ini map is keyed in lower case, so the name is lowered for it; the xml lookup uses the
    // name as written in the table.
    auto iniValue = ini.product.find(Lowered(setting.name));
    auto xmlValue = XmlSetting(doc, text, setting.name);
    std::string fromIni = iniValue == ini.product.end() ? "" : iniValue->second.value;
    std::string fromXml = xmlValue ? xmlValue->first : "";
    // Absent and empty count as equal. This also guards the lines below: if the xml value is
    // absent, its text is empty, so the ini text must be non-empty here and iniValue refers to a
    // real entry when its line is read.
    if (fromIni == fromXml) continue;
    // At the xml setting; when the xml file lacks it, at the ini line that sets it.
    const std::string& file = xmlValue ? names.xml : names.ini;
    int line = xmlValue ? xmlValue->second : iniValue->second.line;
    std::string message = std::string(setting.name) + " is " + Quoted(fromIni) + " in " + names.ini + " and " +
                          (xmlValue ? Quoted(fromXml) : std::string("absent")) + " in " + names.xml + ": " +
                          setting.whoWins;
    // Raises the finding to an error when only the ini file gives the path. With "app.msi" in the
    // ini and nothing in the xml, setup reads the xml value and has no product to start.
    bool productLost = std::string(setting.name) == "InstallationPath" && fromXml.empty();
    if (productLost) message += "; with no xml value no product is installed at all";
    findings.push_back({productLost ? Severity::Error : Severity::Warning, "ini-xml-disagree", file, line,
                        "Product/" + std::string(setting.name), message,
                        "write the same value in both files (or remove the setting from the ini file)"});
  }
}

// Takes the document by pointer because there may be no xml file; then only the ini values are
// judged. Both forms are checked where present, since built-in and xml prerequisites each use
// their own.
void CheckFolderSettings(const IniFile& ini, const pugi::xml_document* doc, const std::string& text,
                         const FileNames& names, std::vector<Finding>& findings) {
  for (const char* name : {"PrerequisiteRelativePath", "CommonFolderRelativePath"}) {
    auto check = [&](const std::string& value, const std::string& file, int line) {
      // Forward slashes separate folders as backslashes do.
      if (value.empty() || value.back() == '\\' || value.back() == '/') return;
      findings.push_back({Severity::Warning, "folder-without-backslash", file, line, std::string("Product/") + name,
                          Quoted(value) + " does not end with a backslash: setup joins file names to it as they are "
                          "(\"" + value + "msxml6\\...\"), so the folder is never looked in",
                          "write " + Quoted(value + "\\")});
    };
    auto iniValue = ini.product.find(Lowered(name));
    if (iniValue != ini.product.end()) check(iniValue->second.value, names.ini, iniValue->second.line);
    if (doc) {
      if (auto xmlValue = XmlSetting(*doc, text, name)) check(xmlValue->first, names.xml, xmlValue->second);
    }
  }
  // The product path joined to setup's folder must stay below MAX_PATH even from a
  // drive's root.
  auto path = doc ? XmlSetting(*doc, text, "InstallationPath") : std::nullopt;
  // The xml path comes first and the ini path stands in only when there is no xml value.
  std::string value = path ? path->first : (ini.product.count("installationpath") ? ini.product.at("installationpath").value : "");
  // The 3 stands for a drive's root such as "C:\". With a capacity of 260, a path of 256
  // characters makes 259 and passes, while 257 makes 260 and is reported, because the terminating
  // null needs a place too. That is why the remedy names the capacity minus 4.
  if (CharacterCount(value) + 3 >= kProductPathCapacity) {
    findings.push_back({Severity::Error, "text-too-long", path ? names.xml : names.ini, path ? path->second : 0,
                        "Product/InstallationPath",
                        "the product's installer path has " + std::to_string(CharacterCount(value)) +
                            " characters: joined to setup's folder it reaches " + std::to_string(kProductPathCapacity) +
                            " characters, and setup refuses to start it with a message",
                        "shorten the path (at most " + std::to_string(kProductPathCapacity - 4) +
                            " characters from a drive's root; less the deeper the medium lies)"});
  }
}

// The xml file as a document, or the finding that says why the system's parser refuses
// it. A document type declaration is refused as not well-formed.
bool LoadXml(const fs::path& file, const std::string& name, pugi::xml_document& doc, std::string& text,
             std::vector<Finding>& findings) {
  // The steps depend on each other: bytes are decoded first, then parsed, then searched for a
  // document type. On success doc and text belong together, and the caller must keep the text
  // unchanged for as long as it turns node offsets into lines.
  const std::string bytes = ReadFileBytes(file);
  XmlBytes decoded = DecodeXmlBytes(bytes);
  if (!CheckEncoding(decoded, bytes, name, findings)) return false;
  text = decoded.text;
  pugi::xml_parse_result parsed = ParseXmlText(doc, text);
  if (!parsed) {
    findings.push_back({Severity::Error, "malformed-xml", name, LineAt(text, parsed.offset), "",
                        std::string("the file is not well-formed (") + parsed.description() + " at line " +
                            std::to_string(LineAt(text, parsed.offset)) + ", column " +
                            std::to_string(ColumnAt(text, parsed.offset)) +
                            "): setup shows the format message, every xml setting reads as empty, no xml prerequisite "
                            "is defined, and the run ends with " +
                            SetupCodeText(RunEvent::ConfigurationUnusable),
                        "correct the file (an XML editor with docs/ruvuvara.xsd shows where)"});
    return false;
  }
  // pugixml accepts a document type declaration, so a successful parse does not rule one out. It
  // is looked for among the top-level nodes, where such a declaration stands.
  for (const auto& child : doc.children()) {
    if (child.type() != pugi::node_doctype) continue;
    findings.push_back({Severity::Error, "malformed-xml", name, LineAt(text, child.offset_debug()), "",
                        "the file has a document type declaration, which the system's parser refuses: every xml "
                        "setting reads as empty, no xml prerequisite is defined, and the run ends with " +
                            SetupCodeText(RunEvent::ConfigurationUnusable),
                        "remove the <!DOCTYPE ...> declaration"});
    return false;
  }
  return true;
}

}  // namespace

// Lets a host with case-sensitive names find files as Windows would. The path returned carries the
// spelling on disk. With the error code overload a folder that cannot be opened gives an empty
// loop, hence an empty path. If two names differ only in case, the first in directory order is
// returned, and that order is not defined.
fs::path FileIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Lowered(entry.path().filename().string()) == Lowered(name) && entry.is_regular_file(ec)) return entry.path();
  }
  return {};
}

// Goes down one part at a time, matching each name against the real folder, so "SUB\App.msi" finds
// "sub/app.msi". An empty result means that some part does not exist. A file in the middle of the
// path also ends that way, because it cannot be listed as a folder.
fs::path PathIgnoringCase(const fs::path& root, const std::string& windowsPath) {
  fs::path host = root;
  std::error_code ec;
  for (const auto& part : SplitPath(windowsPath)) {
    if (part == "..") {
      // Stepping up from the root would leave the tree, so the path counts as not found. Steps up
      // further down are allowed, but only out of folders that were really there: "missing\..\x"
      // fails at its first part.
      if (host == root) return {};
      host = host.parent_path();
      continue;
    }
    fs::path next;
    for (const auto& entry : fs::directory_iterator(host, ec)) {
      if (Lowered(entry.path().filename().string()) == Lowered(part)) {
        next = entry.path();
        break;
      }
    }
    if (next.empty()) return {};
    host = next;
  }
  return host;
}

std::vector<fs::path> TopFolderPrograms(const fs::path& medium) {
  std::vector<fs::path> programs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(medium, ec)) {
    if (Lowered(entry.path().extension().string()) == ".exe" && entry.is_regular_file(ec)) {
      programs.push_back(entry.path());
    }
  }
  // Directory order differs between file systems. Sorting by lowered name makes the result, and
  // with it the program SetupProgramName picks, the same on each run.
  std::sort(programs.begin(), programs.end(), [](const fs::path& a, const fs::path& b) {
    return Lowered(a.filename().string()) < Lowered(b.filename().string());
  });
  return programs;
}

// Finds the program whose name decides which configuration files are read. Setup.exe wins if
// present; otherwise the other programs are tried. The fixed name at the end is a fallback and
// does not mean that such a file exists.
std::string SetupProgramName(const fs::path& medium) {
  const fs::path setup = FileIgnoringCase(medium, "Setup.exe");
  if (!setup.empty()) return setup.filename().string();
  // Setup under another name reads the configuration named after it: a program beside
  // its own X.ini or X.xml is taken for setup (the first by name, for a stable answer).
  for (const auto& program : TopFolderPrograms(medium)) {
    const os::Text name = os::sim::FromUtf8(program.filename().string());
    for (const wchar_t* extension : {L".ini", L".xml"}) {
      // Only the last candidate is tried, the one named after the program. A match on an earlier
      // one is not taken as a sign that this program is setup.
      if (!FileIgnoringCase(medium, os::sim::ToUtf8(ConfigFileCandidates(name, extension).back())).empty()) {
        return program.filename().string();
      }
    }
  }
  return "Setup.exe";
}

// Expects the extension without its dot, which is added here. The order of the names matters,
// because ConfigurationFile takes the first that exists.
std::vector<std::string> ConfigurationNames(const fs::path& medium, const std::string& extension) {
  std::vector<std::string> names;
  const os::Text setup = os::sim::FromUtf8(SetupProgramName(medium));
  for (const auto& name : ConfigFileCandidates(setup, os::sim::FromUtf8("." + extension))) {
    names.push_back(os::sim::ToUtf8(name));
  }
  return names;
}

fs::path ConfigurationFile(const fs::path& medium, const std::string& extension) {
  fs::path file;
  for (const auto& name : ConfigurationNames(medium, extension)) {
    // Once a file is found the remaining names are not searched, so an earlier name wins over a
    // later one even when both files are present.
    if (file.empty()) file = FileIgnoringCase(medium, name);
  }
  // A link out of the medium is not followed: the dry runs do not see it either.
  return file.empty() || LeadsOutOf(medium, file) ? fs::path() : file;
}

// Reads the file again through CheckIni so that the identifiers and lines agree with those in the
// findings. An empty path gives an empty map.
std::map<std::string, int> IniPrerequisiteLines(const fs::path& iniFile) {
  std::vector<Finding> ignored;
  return CheckIni(iniFile, ignored).prerequisiteLines;
}

// Collects the prerequisite and common folders that either form names, since built-in and xml
// prerequisites may look in different ones. A file that is present but lacks a setting passes on
// an empty text; an absent file passes on nothing.
InstallerFolders MediumFolders(const fs::path& medium) {
  InstallerFolders folders;
  std::vector<Finding> ignored;
  auto add = [&](const std::string& prerequisites, const std::string& common) {
    AddOnce(folders.prerequisites, prerequisites);
    AddOnce(folders.common, common);
  };
  const fs::path iniFile = ConfigurationFile(medium, "ini");
  if (!iniFile.empty()) {
    IniFile ini = CheckIni(iniFile, ignored);
    auto value = [&](const char* key) { return ini.product.count(key) ? ini.product.at(key).value : std::string(); };
    add(value("prerequisiterelativepath"), value("commonfolderrelativepath"));
  }
  fs::path xmlFile = ConfigurationFile(medium, "xml");
  pugi::xml_document doc;
  std::string text;
  // An xml file that cannot be loaded leaves the folders from the ini file in place. The reason is
  // dropped here, because FindConfigurationProblems reports it.
  if (xmlFile.empty() || !LoadXml(xmlFile, "", doc, text, ignored)) return folders;
  auto value = [&](const char* name) {
    auto setting = XmlSetting(doc, text, name);
    return setting ? setting->first : std::string();
  };
  add(value("PrerequisiteRelativePath"), value("CommonFolderRelativePath"));
  return folders;
}

// Runs the whole examination and returns the findings in the order of the checks. The ini file is
// read first because its values are needed for the comparison at the end.
std::vector<Finding> FindConfigurationProblems(const fs::path& medium) {
  std::vector<Finding> findings;
  fs::path iniFile = ConfigurationFile(medium, "ini");
  fs::path xmlFile = ConfigurationFile(medium, "xml");
  if (iniFile.empty() && xmlFile.empty()) {
    findings.push_back({Severity::Error, "no-configuration", "", 0, "",
                        "the medium holds neither ruvuvara.ini nor ruvuvara.xml (nor Setup.ini or Setup.xml) beside "
                        "Setup.exe: setup shows \"Configuration file ... is not present\" and ends with " +
                            SetupCodeText(RunEvent::ConfigurationUnusable),
                        "put ruvuvara.ini or ruvuvara.xml in the medium's top folder"});
    return findings;
  }
  // Messages speak of both files even when one is missing, so the absent one gets its usual name.
  const FileNames names{iniFile.empty() ? "ruvuvara.ini" : iniFile.filename().string(),
                        xmlFile.empty() ? "ruvuvara.xml" : xmlFile.filename().string()};
  IniFile ini = CheckIni(iniFile, findings);
  pugi::xml_document doc;
  std::string text;
  if (xmlFile.empty()) {
    CheckFolderSettings(ini, nullptr, "", names, findings);
    return findings;
  }
  if (!LoadXml(xmlFile, names.xml, doc, text, findings)) return findings;
  // A false result ends the examination, as a failed load does: the checks below would only judge
  // elements that setup does not get to use. The findings made so far are kept.
  if (!FindUnreadElements(doc, text, names.xml, findings)) return findings;
  XmlChecker checker(text, names.xml, findings);
  std::size_t index = 0;
  // Numbers the prerequisites from 1 across the whole document, so the index in a finding does not
  // start again in each parent element.
  for (const auto& found : doc.select_nodes("//Prerequisites//Prerequisite")) checker.CheckPrerequisite(found.node(), ++index);
  checker.CheckProductSystems(doc);
  // Without an ini file each setting in the xml would seem to disagree with an empty ini value, so
  // the comparison is left out.
  if (ini.exists) CompareForms(ini, doc, text, names, findings);
  CheckFolderSettings(ini, &doc, text, names, findings);
  return findings;
}
