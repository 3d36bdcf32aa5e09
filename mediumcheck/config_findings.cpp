#include "config_findings.h"

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include <pugixml.hpp>

#include "medium_text.h"
#include "os/sim/text.h"
#include "prereqlib/catalogue/factory.h"
#include "prereqlib/generic/registry_checks.h"
#include "prereqlib/generic/search_mechanisms.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIniValueCapacity = 1023;
constexpr std::size_t kPrerequisitesSectionCapacity = 32767;
constexpr std::size_t kMaxPath = 260;
constexpr char kIni[] = "ruvuvara.ini";
constexpr char kXml[] = "ruvuvara.xml";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- ruvuvara.ini ----

struct IniValue {
  std::string value;
  int line = 0;
};

struct IniFile {
  std::map<std::string, IniValue> product;  // lower-case key
  bool exists = false;
};

// The nearest built-in identifier to `identifier`.
std::string NearestIdentifier(const std::string& identifier) {
  std::string best;
  std::size_t bestDistance = std::string::npos;
  for (const auto& known : BuiltInIdentifiers()) {
    std::string name = os::sim::ToUtf8(known.identifier);
    std::size_t distance = EditDistance(identifier, name);
    if (distance < bestDistance) bestDistance = distance, best = name;
  }
  return best;
}

bool IsBuiltInIdentifier(const std::string& identifier) {
  for (const auto& known : BuiltInIdentifiers()) {
    std::string name = os::sim::ToUtf8(known.identifier);
    if (known.prefix ? identifier.rfind(name, 0) == 0 : identifier == name) return true;
  }
  return false;
}

// The ini file's text as UTF-8: UTF-16 and UTF-8 with a byte-order mark, else the bytes.
std::string IniText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return Utf16LeToUtf8(bytes);
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  return bytes;
}

IniFile CheckIni(const fs::path& file, std::vector<Finding>& findings) {
  IniFile ini;
  if (file.empty()) return ini;
  ini.exists = true;
  std::string text = IniText(ReadBytes(file));
  std::string section;
  std::size_t prerequisitesSize = 1;  // the list's closing terminator
  bool reportedFull = false;
  int number = 0;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() + 1 : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      std::size_t close = trimmed.find(']');
      section = Lowered(Trimmed(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      continue;
    }
    std::size_t equals = trimmed.find('=');
    if (section == "product" && equals != std::string::npos) {
      std::string key = Lowered(Trimmed(trimmed.substr(0, equals)));
      std::string value = Trimmed(trimmed.substr(equals + 1));
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
      }
      if (value.size() > kIniValueCapacity) {
        findings.push_back({Severity::Warning, "text-too-long", kIni, number, "[Product] " + key,
                            "the value has " + std::to_string(value.size()) + " characters; setup reads the first " +
                                std::to_string(kIniValueCapacity) + " and cuts the rest",
                            "shorten the value to at most 1,023 characters"});
      }
      ini.product[key] = {value, number};
    }
    if (section != "prerequisites") continue;
    prerequisitesSize += trimmed.size() + 1;
    if (prerequisitesSize > kPrerequisitesSectionCapacity && !reportedFull) {
      reportedFull = true;
      findings.push_back({Severity::Error, "section-too-long", kIni, number, "[Prerequisites]",
                          "the section does not fit its 32,767-character buffer from this line on: the line is cut "
                          "and the lines after it are not read",
                          "shorten the section (fewer or shorter lines)"});
    }
    std::string identifier;
    if (equals != std::string::npos) {
      for (char c : trimmed.substr(equals + 1)) {
        if (c != '=') identifier += c;
      }
    }
    identifier = Lowered(identifier);
    if (!IsBuiltInIdentifier(identifier)) {
      std::string nearest = NearestIdentifier(identifier);
      findings.push_back(
          {Severity::Error, "unknown-identifier", kIni, number, "[Prerequisites]",
           (identifier.empty() ? std::string("the line names no prerequisite") : Quoted(identifier) + " is not a built-in prerequisite") +
               ": setup shows message 3007 and the run ends (exit code 1619)",
           "write a built-in identifier (the nearest is " + Quoted(nearest) + "; see docs/configuration.md)"});
    }
  }
  return ini;
}

// ---- ruvuvara.xml ----

struct XmlText {
  std::string text;  // UTF-8
  bool usable = true;
};

int LineAt(const std::string& text, std::ptrdiff_t offset) {
  if (offset < 0) return 0;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::min<std::ptrdiff_t>(offset, text.size()), '\n'));
}

int ColumnAt(const std::string& text, std::ptrdiff_t offset) {
  std::size_t lineStart = text.rfind('\n', offset > 0 ? static_cast<std::size_t>(offset - 1) : 0);
  return static_cast<int>(offset - (lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1)) + 1;
}

// The file as UTF-8 in the encoding it declares; a finding when it does not hold it.
XmlText DecodeXml(const std::string& bytes, std::vector<Finding>& findings) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) return {Utf16LeToUtf8(bytes), true};
  if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    std::string swapped = bytes;
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return {Utf16LeToUtf8(swapped), true};
  }
  std::string text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
  static const std::regex declaration(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])");
  std::smatch m;
  std::string encoding = std::regex_search(text, m, declaration) ? Lowered(m[1]) : "utf-8";
  if (encoding == "utf-8" || encoding == "utf8") {
    if (!IsUtf8(text)) {
      std::size_t bad = 0;
      while (bad < text.size() && IsUtf8(text.substr(0, bad + 1))) ++bad;
      findings.push_back({Severity::Error, "encoding", kXml, LineAt(text, static_cast<std::ptrdiff_t>(bad)), "",
                          "the file declares UTF-8 (or nothing, which means UTF-8) but holds bytes that are not "
                          "UTF-8: the system's parser refuses it, so every xml setting reads as empty and no xml "
                          "prerequisite is defined; the run ends with 1619",
                          "save the file as UTF-8, or declare the encoding it is written in "
                          "(<?xml version=\"1.0\" encoding=\"windows-1252\"?>)"});
      return {text, false};
    }
    return {text, true};
  }
  if (encoding.rfind("utf-16", 0) == 0) {
    findings.push_back({Severity::Error, "encoding", kXml, 1, "",
                        "the file declares " + encoding + " but has no UTF-16 byte-order mark and is written in "
                        "single bytes: the system's parser refuses it (the run ends with 1619)",
                        "save the file as UTF-16 with a byte-order mark, or declare the encoding it is written in"});
    return {text, false};
  }
  iconv_t convert = iconv_open("UTF-8", encoding.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    findings.push_back({Severity::Error, "encoding", kXml, 1, "",
                        "the encoding " + Quoted(encoding) + " is not one that can be checked here; the system's "
                        "parser may refuse it (the run would end with 1619)",
                        "declare UTF-8 or UTF-16 and save the file so"});
    return {text, false};
  }
  std::string out(text.size() * 4 + 4, '\0');
  char* in = text.data();
  std::size_t inLeft = text.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  bool ok = iconv(convert, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!ok) {
    findings.push_back({Severity::Error, "encoding", kXml, LineAt(text, in - text.data()), "",
                        "the file holds a byte that the declared encoding " + Quoted(encoding) +
                            " does not define: the system's parser refuses it (the run ends with 1619)",
                        "save the file in the declared encoding, or declare the one it is written in"});
    return {text, false};
  }
  out.resize(out.size() - outLeft);
  return {out, true};
}

std::string TextOf(const pugi::xml_node& element) {
  std::string text;
  for (const auto& node : element.select_nodes(".//text()")) text += node.node().value();
  return Trimmed(text);
}

std::string ChildText(const pugi::xml_node& element, const char* name) {
  // The last element of the name wins, as setup reads a repeated field.
  std::string text;
  for (const auto& child : element.children(name)) text = TextOf(child);
  return text;
}

// The nodes setup counts in a list group: every child node but white-space text.
std::vector<pugi::xml_node> ListNodes(const pugi::xml_node& group) {
  std::vector<pugi::xml_node> nodes;
  for (const auto& child : group.children()) {
    if (child.type() == pugi::node_pcdata && Trimmed(child.value()).empty()) continue;
    if (child.type() == pugi::node_element || child.type() == pugi::node_comment ||
        child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata || child.type() == pugi::node_pi) {
      nodes.push_back(child);
    }
  }
  return nodes;
}

class XmlChecker {
 public:
  XmlChecker(const std::string& text, std::vector<Finding>& findings) : text_(text), findings_(findings) {}

  void Add(Severity severity, const char* code, const pugi::xml_node& node, const std::string& where,
           const std::string& message, const std::string& fix) {
    findings_.push_back({severity, code, kXml, LineAt(text_, node.offset_debug()), where, message, fix});
  }

  // A list group: capacity, comments that take a place, and entries whose first field is
  // empty, which end the list when `endsAtEmpty` names that field.
  void CheckList(const pugi::xml_node& group, const std::string& where, std::size_t capacity,
                 const char* firstField, bool commentBecomesEntry) {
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
      if (k == capacity) {
        Add(Severity::Warning, "list-past-capacity", node, where,
            std::string(group.name()) + " holds " + std::to_string(nodes.size()) + " entries; setup reads the first " +
                std::to_string(capacity) + " and ignores entry " + std::to_string(capacity + 1) + " and later ones",
            "keep at most " + std::to_string(capacity) + " entries (split the prerequisite in two)");
      }
    }
    if (firstField == nullptr) return;
    for (std::size_t k = 0; k + 1 < nodes.size() && k < capacity; ++k) {
      const auto& node = nodes[k];
      bool emptyFirst = node.type() != pugi::node_element || ChildText(node, firstField).empty();
      if (!emptyFirst) continue;
      if (node.type() == pugi::node_comment) return;  // reported above
      Add(Severity::Warning, "list-ends-early", node, where,
          "entry " + std::to_string(k + 1) + " of " + group.name() + " has no " + firstField +
              ": the list ends there, and the " + std::to_string(std::min(nodes.size(), capacity) - k - 1) +
              " entries after it are never read",
          "give the entry its " + std::string(firstField) + ", or remove it");
      return;
    }
  }

  void CheckOsArch(const pugi::xml_node& owner, const std::string& where) {
    std::string arch = ChildText(owner, "OSArch");
    if (arch.empty() || arch == "x64" || arch == "ia64" || arch == "x86") return;
    std::string lower = Lowered(arch);
    std::string meant = lower == "x64" || lower == "amd64" || lower == "x86_64" ? "x64"
                        : lower == "ia64" || lower == "itanium"              ? "ia64"
                        : lower == "x86" || lower == "i386"                   ? "x86"
                                                                              : "";
    Add(Severity::Warning, "unknown-osarch", owner.child("OSArch"), where,
        "OSArch " + Quoted(arch) + " is not x64, ia64 or x86 (exact case): it fits every machine",
        meant.empty() ? "write x64, ia64 or x86, or remove the element" : "write " + Quoted(meant));
  }

  void CheckSystemsCondition(const pugi::xml_node& entry, const std::string& where) {
    std::string condition = ChildText(entry, "Condition");
    static const std::set<std::string> kExact = {"EQU", "LT", "GT", "LEQ", "GEQ"};
    if (kExact.count(condition)) return;
    std::string upper = condition;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string meant = kExact.count(upper) ? upper : NearestCondition(upper);
    Add(Severity::Error, "unknown-condition", entry.child("Condition") ? entry.child("Condition") : entry, where,
        (condition.empty() ? std::string("the entry has no Condition") : "Condition " + Quoted(condition) + " is not EQU, LT, GT, LEQ or GEQ (exact case here)") +
            ": the entry describes no system",
        "write " + Quoted(meant));
  }

  static std::string NearestCondition(const std::string& upper) {
    if (upper == "GE" || upper == ">=") return "GEQ";
    if (upper == "LE" || upper == "<=") return "LEQ";
    if (upper == "EQ" || upper == "=" || upper == "==") return "EQU";
    if (upper == ">") return "GT";
    if (upper == "<") return "LT";
    return "EQU";
  }

  void CheckSystems(const pugi::xml_node& group, const std::string& where, bool namesEndList) {
    CheckList(group, where, 20, namesEndList ? "Name" : nullptr, false);
    std::size_t k = 0;
    for (const auto& node : ListNodes(group)) {
      if (++k > 20) break;
      if (node.type() != pugi::node_element) continue;
      if (!namesEndList && std::string(node.name()) != "OperatingSystem") continue;
      if (namesEndList && ChildText(node, "Name").empty()) break;
      CheckSystemsCondition(node, where + "/" + node.name() + "[" + std::to_string(k) + "]");
    }
  }

  void CheckRegKey(const pugi::xml_node& key, const std::string& where) {
    std::string root = ChildText(key, "Root");
    std::string type = ChildText(key, "Type");
    std::string condition = ChildText(key, "Condition");
    if (!root.empty() && !HiveFromName(os::sim::FromUtf8(root))) {
      static const std::map<std::string, std::string> kShort = {
          {"hklm", "HKEY_LOCAL_MACHINE"}, {"hkcu", "HKEY_CURRENT_USER"}, {"hkcr", "HKEY_CLASSES_ROOT"},
          {"hku", "HKEY_USERS"},          {"hkcc", "HKEY_CURRENT_CONFIG"}};
      std::string lower = Lowered(root);
      std::string meant = kShort.count(lower) ? kShort.at(lower) : "";
      for (const char* hive : {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_USERS",
                               "HKEY_CURRENT_CONFIG"}) {
        if (Lowered(hive) == lower) meant = hive;
      }
      Add(Severity::Error, "unknown-root", key.child("Root"), where,
          "Root " + Quoted(root) + " is not a hive name setup knows (exact case): a REG_DWORD or REG_SZ entry "
          "with it is never satisfied",
          meant.empty() ? "write a full hive name such as HKEY_LOCAL_MACHINE" : "write " + Quoted(meant));
    }
    if (!type.empty() && type != "REG_DWORD" && type != "REG_SZ") {
      std::string upper = type;
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      bool caseOnly = upper == "REG_DWORD" || upper == "REG_SZ";
      Add(Severity::Warning, "unknown-type", key.child("Type"), where,
          "Type " + Quoted(type) + " is neither REG_DWORD nor REG_SZ (exact case): the entry only checks that Key "
          "exists under HKEY_LOCAL_MACHINE; the value, ExpectedValue and Condition are not looked at",
          caseOnly ? "write " + Quoted(upper) : "write REG_DWORD or REG_SZ, or remove Type to check the key alone");
    }
    if (!condition.empty() && !IsConditionKeyword(os::sim::FromUtf8(condition))) {
      std::string upper = condition;
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      Add(Severity::Error, "unknown-condition", key.child("Condition"), where,
          "Condition " + Quoted(condition) + " is not EQU, LT, GT, LEQ or GEQ: the value is never found to satisfy "
          "it, so the prerequisite counts as missing on every machine",
          "write " + Quoted(NearestCondition(upper)));
    }
    if (type == "REG_SZ" && ChildText(key, "ExpectedValue").empty() && !root.empty()) {
      Add(Severity::Warning, "never-satisfied", key, where,
          "a REG_SZ entry without ExpectedValue is never satisfied: the prerequisite counts as missing unless "
          "another entry is satisfied",
          "give the entry an ExpectedValue, or leave Type out to check that the key exists");
    }
  }

  void CheckInstaller(const pugi::xml_node& entry, const std::string& where) {
    if (entry.type() != pugi::node_element) return;
    std::string path = ChildText(entry, "Path");
    if (path.empty()) {
      Add(Severity::Warning, "installer-without-path", entry, where,
          "the entry has no Path: it is passed over and never runs", "give the entry its Path, or remove it");
    } else {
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
    if (!digest.empty() && (digest.size() != 64 || digest.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)) {
      Add(Severity::Error, "bad-checksum", entry.child("Sha256"), where,
          "Sha256 is not 64 hexadecimal digits: the installer is refused whenever the entry is chosen",
          "write the file's SHA-256 digest, or run medium-check --write-hashes");
    }
  }

  void CheckPrerequisite(const pugi::xml_node& element, std::size_t index) {
    std::string name = ChildText(element, "Name");
    std::string where = "Prerequisite[" + std::to_string(index) + "]" + (name.empty() ? "" : " (" + name + ")");
    if (!element.first_child()) return;  // defines nothing
    std::string mechanismText = ChildText(element, "SearchMechanism");
    std::string upper = mechanismText;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::vector<std::string> kMechanisms = {
        os::sim::ToUtf8(mechanism::kUpgradeCodeCheck), os::sim::ToUtf8(mechanism::kProductCodeCheck),
        os::sim::ToUtf8(mechanism::kRegistryCheck),    os::sim::ToUtf8(mechanism::kFileVersionCheck),
        os::sim::ToUtf8(mechanism::kPrivilegeCheck),   os::sim::ToUtf8(mechanism::kDetectOnlyCheck),
        os::sim::ToUtf8(mechanism::kDetectOnlyCheckAndContinue), os::sim::ToUtf8(mechanism::kCustomCheck)};
    if (std::find(kMechanisms.begin(), kMechanisms.end(), upper) == kMechanisms.end()) {
      std::string nearest;
      std::size_t best = std::string::npos;
      for (const auto& known : kMechanisms) {
        std::size_t d = EditDistance(upper, known);
        if (d < best) best = d, nearest = known;
      }
      Add(Severity::Error, "unknown-search-mechanism", element.child("SearchMechanism") ? element.child("SearchMechanism") : element,
          where,
          (mechanismText.empty() ? std::string("the prerequisite has no SearchMechanism")
                                 : "SearchMechanism " + Quoted(mechanismText) + " is not a keyword setup knows") +
              ": detection fails with \"No search mechanism is defined for the prerequisite " + name +
              "\" and the run ends (exit code 1603)",
          "write " + Quoted(nearest));
    }
    CheckOsArch(element, where);
    for (const auto& group : element.children("RegKeys")) {
      CheckList(group, where + "/RegKeys", 20, "Root", false);
      std::size_t k = 0;
      for (const auto& node : ListNodes(group)) {
        if (++k > 20) break;
        if (node.type() != pugi::node_element) continue;
        CheckRegKey(node, where + "/RegKeys/" + node.name() + "[" + std::to_string(k) + "]");
      }
    }
    for (const auto& group : element.children("Installers")) {
      CheckList(group, where + "/Installers", 30, nullptr, false);
      std::size_t k = 0;
      for (const auto& node : ListNodes(group)) {
        if (++k > 30) break;
        CheckInstaller(node, where + "/Installers/" + node.name() + "[" + std::to_string(k) + "]");
      }
    }
    for (const char* list : {"ProductCodes", "Privileges"}) {
      for (const auto& group : element.children(list)) CheckList(group, where + "/" + list, 20, nullptr, true);
    }
    for (const auto& group : element.children("SupportedOperatingSystems")) {
      CheckSystems(group, where + "/SupportedOperatingSystems", true);
    }
    CheckFieldNames(element, where);
  }

  // Element names are case-sensitive: a field written in another case is not read.
  void CheckFieldNames(const pugi::xml_node& element, const std::string& where) {
    static const std::vector<std::string> kFields = {
        "Name", "Description", "Message", "URL", "SearchMechanism", "UpgradeCode", "ProductCodes", "RegKeys",
        "FilePath", "Version", "Privileges", "OSArch", "VersionNT", "SupportedOperatingSystems", "Installers",
        "CommandArguments", "Option", "DisplayInList", "HideFromUser"};
    for (const auto& child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      std::string name = child.name();
      if (std::find(kFields.begin(), kFields.end(), name) != kFields.end()) continue;
      for (const auto& field : kFields) {
        if (Lowered(field) == Lowered(name)) {
          Add(Severity::Warning, "misspelt-element", child, where,
              "<" + name + "> is not read: element names are case-sensitive", "write <" + field + ">");
        }
      }
    }
  }

 private:
  const std::string& text_;
  std::vector<Finding>& findings_;
};

// The xml settings of //Prerequisites//Product//<name>: the first found, as setup reads it.
std::optional<std::pair<std::string, int>> XmlSetting(const pugi::xml_document& doc, const std::string& text,
                                                       const std::string& name) {
  auto found = doc.select_node(("//Prerequisites//Product//" + name).c_str());
  if (!found) return std::nullopt;
  return std::make_pair(TextOf(found.node()), LineAt(text, found.node().offset_debug()));
}

void CompareForms(const IniFile& ini, const pugi::xml_document& doc, const std::string& text,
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
    auto iniValue = ini.product.find(Lowered(setting.name));
    auto xmlValue = XmlSetting(doc, text, setting.name);
    std::string fromIni = iniValue == ini.product.end() ? "" : iniValue->second.value;
    std::string fromXml = xmlValue ? xmlValue->first : "";
    if (fromIni == fromXml) continue;
    int line = xmlValue ? xmlValue->second : 0;
    std::string message = std::string(setting.name) + " is " + Quoted(fromIni) + " in ruvuvara.ini and " +
                          (xmlValue ? Quoted(fromXml) : std::string("absent")) + " in ruvuvara.xml: " + setting.whoWins;
    bool productLost = std::string(setting.name) == "InstallationPath" && fromXml.empty();
    if (productLost) message += "; with no xml value no product is installed at all";
    findings.push_back({productLost ? Severity::Error : Severity::Warning, "ini-xml-disagree", kXml, line,
                        "Product/" + std::string(setting.name), message,
                        "write the same value in both files (or remove the setting from the ini file)"});
  }
}

void CheckFolderSettings(const IniFile& ini, const pugi::xml_document* doc, const std::string& text,
                         std::vector<Finding>& findings) {
  for (const char* name : {"PrerequisiteRelativePath", "CommonFolderRelativePath"}) {
    auto check = [&](const std::string& value, const char* file, int line) {
      if (value.empty() || value.back() == '\\') return;
      findings.push_back({Severity::Warning, "folder-without-backslash", file, line, std::string("Product/") + name,
                          Quoted(value) + " does not end with a backslash: setup joins file names to it as they are "
                          "(\"" + value + "msxml6\\...\"), so the folder is never looked in",
                          "write " + Quoted(value + "\\")});
    };
    auto iniValue = ini.product.find(Lowered(name));
    if (iniValue != ini.product.end()) check(iniValue->second.value, kIni, iniValue->second.line);
    if (doc) {
      if (auto xmlValue = XmlSetting(*doc, text, name)) check(xmlValue->first, kXml, xmlValue->second);
    }
  }
  // The product path joined to setup's folder must stay below MAX_PATH even from a
  // drive's root.
  auto path = doc ? XmlSetting(*doc, text, "InstallationPath") : std::nullopt;
  std::string value = path ? path->first : (ini.product.count("installationpath") ? ini.product.at("installationpath").value : "");
  if (value.size() + 3 >= kMaxPath) {
    findings.push_back({Severity::Error, "text-too-long", path ? kXml : kIni, path ? path->second : 0,
                        "Product/InstallationPath",
                        "the product's installer path has " + std::to_string(value.size()) +
                            " characters: joined to setup's folder it reaches 260 characters, and setup refuses to "
                            "start it with a message",
                        "shorten the path (at most 256 characters from a drive's root; less the deeper the medium lies)"});
  }
}

}  // namespace

fs::path FileIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Lowered(entry.path().filename().string()) == Lowered(name) && entry.is_regular_file()) return entry.path();
  }
  return {};
}

std::vector<std::string> MediumFolders(const fs::path& medium) {
  std::vector<std::string> folders;
  auto add = [&](const std::string& folder) {
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  };
  std::vector<Finding> ignored;
  IniFile ini = CheckIni(FileIgnoringCase(medium, kIni), ignored);
  for (const char* key : {"prerequisiterelativepath", "commonfolderrelativepath"}) {
    if (ini.product.count(key)) add(ini.product.at(key).value);
  }
  fs::path xmlFile = FileIgnoringCase(medium, kXml);
  if (xmlFile.empty()) return folders;
  XmlText xml = DecodeXml(ReadBytes(xmlFile), ignored);
  pugi::xml_document doc;
  if (!xml.usable || !doc.load_buffer(xml.text.data(), xml.text.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return folders;
  }
  for (const char* name : {"PrerequisiteRelativePath", "CommonFolderRelativePath"}) {
    if (auto setting = XmlSetting(doc, xml.text, name)) add(setting->first);
  }
  return folders;
}

std::vector<Finding> FindConfigurationProblems(const fs::path& medium) {
  std::vector<Finding> findings;
  fs::path iniFile = FileIgnoringCase(medium, kIni);
  fs::path xmlFile = FileIgnoringCase(medium, kXml);
  if (iniFile.empty() && xmlFile.empty()) {
    findings.push_back({Severity::Error, "no-configuration", "", 0, "",
                        "the medium holds neither ruvuvara.ini nor ruvuvara.xml beside Setup.exe: setup shows "
                        "\"Configuration file ... is not present\" and ends with 1619",
                        "put ruvuvara.ini or ruvuvara.xml in the medium's top folder"});
    return findings;
  }
  IniFile ini = CheckIni(iniFile, findings);
  if (xmlFile.empty()) {
    CheckFolderSettings(ini, nullptr, "", findings);
    return findings;
  }
  XmlText xml = DecodeXml(ReadBytes(xmlFile), findings);
  if (!xml.usable) return findings;
  if (xml.text.find("<!DOCTYPE") != std::string::npos) {
    findings.push_back({Severity::Error, "malformed-xml", kXml, LineAt(xml.text, static_cast<std::ptrdiff_t>(xml.text.find("<!DOCTYPE"))),
                        "", "the file has a document type declaration, which the system's parser refuses: every xml "
                        "setting reads as empty, no xml prerequisite is defined, and the run ends with 1619",
                        "remove the <!DOCTYPE ...> declaration"});
    return findings;
  }
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.text.data(), xml.text.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8);
  if (!parsed) {
    findings.push_back({Severity::Error, "malformed-xml", kXml, LineAt(xml.text, parsed.offset), "",
                        std::string("the file is not well-formed (") + parsed.description() + " at line " +
                            std::to_string(LineAt(xml.text, parsed.offset)) + ", column " +
                            std::to_string(ColumnAt(xml.text, parsed.offset)) +
                            "): setup shows the format message, every xml setting reads as empty, no xml prerequisite "
                            "is defined, and the run ends with 1619",
                        "correct the file (an XML editor with docs/ruvuvara.xsd shows where)"});
    return findings;
  }
  XmlChecker checker(xml.text, findings);
  std::size_t index = 0;
  for (const auto& found : doc.select_nodes("//Prerequisites//Prerequisite")) checker.CheckPrerequisite(found.node(), ++index);
  for (const auto& found : doc.select_nodes("/Prerequisites/SupportedOperatingSystems")) {
    checker.CheckSystems(found.node(), "SupportedOperatingSystems", false);
  }
  if (ini.exists) CompareForms(ini, doc, xml.text, findings);
  CheckFolderSettings(ini, &doc, xml.text, findings);
  return findings;
}
