/*
 * Walks a parsed configuration the way setup's readers select from it and adds warnings for
 * elements they pass over. FindUnreadElements first makes sure some Prerequisites element is
 * selected, else NothingRead reports one error for the file; then it starts UnreadElements::Top at
 * each outermost one. Top hands children to Product, Prerequisite or ProductSystems, which compare
 * names with those the readers use, and Unread turns a mismatch into a finding with a proposed
 * fix. Top and Product return whether they recognised something, which Wrapper needs to judge an
 * unknown element.
 */
#include "unread_elements.h"

#include <algorithm>

#include "medium_text.h"
#include "xml_fields.h"
#include "os/sim/text.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/config/supported_operating_systems.h"
#include "prereqlib/lists/prerequisite_lists.h"

namespace {

std::vector<std::string> Utf8(const std::vector<os::Text>& names) {
  std::vector<std::string> result;
  for (const auto& name : names) result.push_back(os::sim::ToUtf8(name));
  return result;
}

const std::string kRoot = os::sim::ToUtf8(xml_element::kRoot);
const std::string kProduct = os::sim::ToUtf8(xml_element::kProduct);
const std::string kPrerequisite = os::sim::ToUtf8(xml_element::kPrerequisite);
const std::string kSystems = os::sim::ToUtf8(xml_element::kSupportedOperatingSystems);
const std::string kSystem = os::sim::ToUtf8(xml_element::kOperatingSystem);

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The default namespace in force at `element` ("" for none): xmlns="..." on it or above,
// the nearest one deciding.
std::string DefaultNamespace(const pugi::xml_node& element) {
  for (pugi::xml_node scope = element; scope.type() == pugi::node_element; scope = scope.parent()) {
    // An empty xmlns="" also ends the search: it takes the element back out of an outer default
    // namespace.
    if (pugi::xml_attribute declared = scope.attribute("xmlns")) return declared.value();
  }
  return {};
}

// The readers select by XPath name tests, which match elements of no namespace only.
bool Selected(const pugi::xml_node& element, const std::string& name) {
  // The name is compared as written, so a prefixed name such as x:Product is not equal to Product.
  return element.type() == pugi::node_element && element.name() == name && DefaultNamespace(element).empty();
}

std::string PathOf(const pugi::xml_node& element) {
  std::string path;
  for (pugi::xml_node scope = element; scope.type() == pugi::node_element; scope = scope.parent()) {
    path = scope.name() + (path.empty() ? "" : "/" + path);
  }
  return path;
}

std::string Tags(const std::vector<std::string>& names) {
  std::vector<std::string> tags;
  for (const auto& name : names) tags.push_back("<" + name + ">");
  return OneOf(tags);
}

// Walks the file as the readers read it. Below an element that no reader reads but that
// holds elements a descendant search still finds, only those inner findings count.
class UnreadElements {
 public:
  UnreadElements(const std::string& text, const std::string& file) : text_(text), file_(file) {}

  // Below a Prerequisites element the readers find Product, Prerequisite and Prerequisites
  // at any depth; only its own SupportedOperatingSystems child holds the product's systems.
  bool Top(const pugi::xml_node& element, bool isPrerequisites, std::vector<Finding>& out) {
    bool reads = false;
    for (const auto& child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      if (Selected(child, kRoot)) {
        // A nested Prerequisites counts as read whatever it holds, and may have its own
        // SupportedOperatingSystems, hence the true and the ignored result.
        Top(child, true, out);
      } else if (Selected(child, kProduct)) {
        Product(child, out);
      } else if (Selected(child, kPrerequisite)) {
        Prerequisite(child, out);
      } else if (isPrerequisites && Selected(child, kSystems)) {
        ProductSystems(child, out);
      } else if (!Wrapper(child, out, [&](std::vector<Finding>& inner) { return Top(child, false, inner); })) {
        // Neither known nor a wrapper. The systems element is offered only directly below
        // Prerequisites, where it would be read. The continue leaves `reads` as it was, so a
        // wrapper holding nothing but such elements is itself reported as unread.
        std::vector<std::string> here = {kProduct, kPrerequisite};
        if (isPrerequisites) here.push_back(kSystems);
        Unread(child, here, out);
        continue;
      }
      reads = true;
    }
    return reads;
  }

  // A setting is read wherever it lies below Product.
  bool Product(const pugi::xml_node& element, std::vector<Finding>& out) {
    static const std::vector<std::string> kSettings = [] {
      std::vector<std::string> names;
      for (const wchar_t* name : setting::kAll) names.push_back(os::sim::ToUtf8(name));
      return names;
    }();
    bool reads = false;
    for (const auto& child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      // Comparing the child's name with itself leaves Selected testing only for an empty default
      // namespace; the name is looked up in kSettings instead. A known setting short-circuits the
      // Wrapper call, so what lies inside it is not examined.
      if ((Selected(child, child.name()) && Contains(kSettings, child.name())) ||
          Wrapper(child, out, [&](std::vector<Finding>& inner) { return Product(child, inner); })) {
        reads = true;
      } else {
        Unread(child, kSettings, out);
      }
    }
    return reads;
  }

  // Fields are matched by their names as written, namespace or not.
  void Prerequisite(const pugi::xml_node& element, std::vector<Finding>& out) {
    static const std::vector<std::string> kFields = Utf8(XmlPrerequisiteFieldNames());
    static const std::vector<XmlFieldGroup> kGroups = XmlPrerequisiteGroups();
    std::vector<std::string> here = kFields;
    for (const auto& group : kGroups) here.push_back(os::sim::ToUtf8(group.element));
    for (const auto& child : element.children()) {
      if (child.type() != pugi::node_element || Contains(kFields, child.name())) continue;
      auto group = std::find_if(kGroups.begin(), kGroups.end(),
                                [&](const XmlFieldGroup& g) { return os::sim::ToUtf8(g.element) == child.name(); });
      if (group == kGroups.end()) {
        Unread(child, here, out);
      } else if (group->kind == XmlGroupKind::Fields) {
        Fields(child, Utf8(group->fields), out);
      } else if (group->kind == XmlGroupKind::Entries) {
        // The entries' own names are not checked, only the elements inside them; text and comments
        // between entries have no children, so they add nothing.
        for (const auto& entry : child.children()) Fields(entry, Utf8(group->fields), out);
      }
    }
  }

  // The product's systems: the OperatingSystem children, each read by its fields.
  void ProductSystems(const pugi::xml_node& group, std::vector<Finding>& out) {
    static const std::vector<std::string> kFields = Utf8(ProductOperatingSystemFieldNames());
    for (const auto& child : group.children()) {
      if (child.type() != pugi::node_element) continue;
      if (Selected(child, kSystem)) {
        Fields(child, kFields, out);
      } else {
        Unread(child, {kSystem}, out);
      }
    }
  }

 private:
  // Whether `element`, which no reader reads itself, holds elements that `walk` finds
  // read; their findings are kept only then.
  template <typename Walk>
  bool Wrapper(const pugi::xml_node&, std::vector<Finding>& out, Walk walk) {
    // Findings of the inner walk are held back until its result is known. In Top, an unknown Group
    // holding a Product returns true and keeps what was found inside Product; a Group holding just
    // an unknown element returns false, so the inner finding is dropped and the caller reports
    // Group alone.
    std::vector<Finding> inner;
    if (!walk(inner)) return false;
    out.insert(out.end(), inner.begin(), inner.end());
    return true;
  }

  void Fields(const pugi::xml_node& owner, const std::vector<std::string>& fields, std::vector<Finding>& out) {
    for (const auto& child : owner.children()) {
      if (child.type() == pugi::node_element && !Contains(fields, child.name())) Unread(child, fields, out);
    }
  }

  void Unread(const pugi::xml_node& element, const std::vector<std::string>& readHere, std::vector<Finding>& out) {
    const std::string name = element.name();
    const std::string parent = element.parent().name();
    std::string why, fix;
    std::vector<std::string> sameButCase;
    for (const auto& known : readHere) {
      if (Lowered(known) == Lowered(name)) sameButCase.push_back(known);
    }
    const std::vector<std::string> nearest = sameButCase.empty() ? NearestOnes(name, readHere) : sameButCase;
    const std::size_t distance = nearest.empty() ? name.size() : EditDistance(name, nearest.front());
    // An exact match gets here only through a failed Selected, so the namespace is the cause. This
    // test has to precede the one on case, because an exact name is in sameButCase as well.
    if (Contains(readHere, name)) {
      why = "it is in the namespace \"" + DefaultNamespace(element) +
            "\", and setup's XPath selects elements of no namespace only";
      fix = "remove the xmlns attribute";
    } else if (!sameButCase.empty()) {
      why = "element names are case-sensitive";
      fix = "write " + Tags(nearest);
    } else {
      why = "setup reads no element of that name inside <" + parent + ">";
      // The allowed distance grows with the name: 2 for names of up to 8 letters, 4 for one of 12.
      // Beyond it the nearest name is too weak a guess to be the whole fix, so removal is offered
      // first, with up to four possible names listed in full and a longer list cut to its nearest.
      fix = distance <= std::max<std::size_t>(2, name.size() / 3)
                ? "write " + Tags(nearest)
                : readHere.size() <= 4 ? "remove it, or write " + Tags(readHere)
                                       : "remove it, or write one of the elements docs/ruvuvara.xsd allows there "
                                         "(the nearest is " + Tags(nearest) + ")";
    }
    out.push_back({Severity::Warning, "unread-element", file_, LineAt(text_, element.offset_debug()), PathOf(element),
                   "<" + name + "> is not read: " + why + ", so what it holds counts for nothing", fix});
  }

  const std::string& text_;
  const std::string& file_;
};

// Why no reader selects the file's root, and how to mend it.
void NothingRead(const pugi::xml_node& root, const std::string& text, const std::string& file,
                 std::vector<Finding>& findings) {
  const std::string name = root.name();
  std::string why, fix;
  // Called when no Prerequisites element is selected, so a root of exactly that name must have a
  // default namespace. In the prefix test the size comparison comes first, since the subtraction
  // would wrap round for a shorter name; the rest compares from the colon to the end.
  if (name == kRoot) {
    why = "the root element <" + name + "> is in the namespace \"" + DefaultNamespace(root) +
          "\", and setup's XPath selects elements of no namespace only";
    fix = "remove the xmlns attribute from <" + name + ">";
  } else if (name.size() > kRoot.size() && name.compare(name.size() - kRoot.size() - 1, std::string::npos, ":" + kRoot) == 0) {
    why = "the root element <" + name + "> has a namespace prefix, and setup's XPath selects elements of no "
          "namespace only";
    fix = "write <" + kRoot + "> without a prefix";
  } else if (Lowered(name) == Lowered(kRoot)) {
    why = "the root element <" + name + "> is not <" + kRoot + ">: element names are case-sensitive";
    fix = "write <" + kRoot + ">";
  } else {
    why = "the file has no <" + kRoot + "> element (its root is <" + name + ">)";
    fix = "name the root element <" + kRoot + ">";
  }
  findings.push_back({Severity::Error, "xml-nothing-read", file, LineAt(text, root.offset_debug()), name,
                      why + "; setup reads nothing from the file: no product settings (no product installer "
                            "starts), no prerequisite and no supported systems, so a run installs nothing",
                      fix});
}

// The walk is recursive; a file nested this deep is far past the system parser's own
// depth limit (the runs report it as malformed) and is not walked.
constexpr int kDeepestWalked = 1000;

bool TooDeepToWalk(const pugi::xml_document& doc) {
  struct Depth : pugi::xml_tree_walker {
    bool tooDeep = false;
    bool for_each(pugi::xml_node&) override {
      // The root's children have depth 0. Each visited node overwrites tooDeep, so the walk must
      // stop at the first one past the limit, or a later shallow node would set it back to false.
      tooDeep = depth() > kDeepestWalked;
      return !tooDeep;
    }
  } walker;
  pugi::xml_node root = doc.document_element();
  root.traverse(walker);
  return walker.tooDeep;
}

}  // namespace

// `text` has to be the string `doc` was parsed from, because line numbers come from the nodes'
// offsets into it. New findings are appended; those already in `findings` stay.
bool FindUnreadElements(const pugi::xml_document& doc, const std::string& text, const std::string& file,
                        std::vector<Finding>& findings) {
  const pugi::xml_node root = doc.document_element();
  // True here only means that no finding was made: the file has no root or is too deep. The depth
  // test has to come before the recursive walk.
  if (!root || TooDeepToWalk(doc)) return true;
  bool anyRead = false;
  // pugixml's XPath compares names without resolving namespaces, so Selected repeats the test with
  // the default namespace included.
  for (const auto& found : doc.select_nodes(("//" + kRoot).c_str())) anyRead = anyRead || Selected(found.node(), kRoot);
  if (!anyRead) {
    NothingRead(root, text, file, findings);
    return false;
  }
  // Each outermost Prerequisites element; the readers' descendant searches find those
  // below another root as well, and nothing outside them.
  UnreadElements walk(text, file);
  for (const auto& found : doc.select_nodes(("//" + kRoot).c_str())) {
    // An element with a selected Prerequisites above it is skipped: Top can already reach it from
    // the outer one, and a second start there would repeat its findings.
    const pugi::xml_node element = found.node();
    bool outermost = Selected(element, kRoot);
    for (pugi::xml_node above = element.parent(); outermost && above.type() == pugi::node_element; above = above.parent()) {
      outermost = !Selected(above, kRoot);
    }
    if (outermost) walk.Top(element, true, findings);
  }
  return true;
}
