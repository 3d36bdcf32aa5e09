#include "installer_hashes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include <fstream>
#include <stdexcept>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include "config_findings.h"
#include "config_size.h"
#include "folder_index.h"
#include "medium_links.h"
#include "medium_text.h"
#include "xml_bytes.h"
#include "xml_fields.h"
#include "os/sim/text.h"
#include "prereqlib/generic/installer_hash.h"

namespace fs = std::filesystem;

namespace {

// A pending change: `length` bytes from `at` give way to `text`; a length of 0 inserts.
struct Edit {
  std::size_t at = 0;
  std::size_t length = 0;
  std::string text;
};

// The '>' that ends the tag opened before `from`, past quoted attribute values.
std::size_t EndOfTag(const std::string& text, std::size_t from) {
  // Holds the quote character that is open, or 0 outside quotes, so in `<Path a="x>y">` the first
  // '>' is passed over and the last one is returned.
  char quote = 0;
  for (std::size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at;
    }
  }
  return std::string::npos;
}

// The edit that gives `installer` the digest: the text of its Sha256 element replaced,
// or a new element after its Path element. Offsets are those of `text`; the caller
// checks the result by reading it again.
std::optional<Edit> DigestEdit(const std::string& text, const pugi::xml_node& installer, const std::string& digest) {
  pugi::xml_node sha = LastChild(installer, "Sha256");
  if (sha) {
    std::size_t open = EndOfTag(text, static_cast<std::size_t>(sha.offset_debug()));
    if (open == std::string::npos) return std::nullopt;
    // An element that closes itself has no text to replace, so the whole tag from its '<' gives
    // way to a full element. A raw '<' cannot stand in an attribute value, so the backward search
    // stops at this tag's own start.
    if (text[open - 1] == '/') {  // <Sha256/>
      std::size_t begin = text.rfind('<', open);
      return Edit{begin, open + 1 - begin, "<Sha256>" + digest + "</Sha256>"};
    }
    std::size_t close = text.find("</", open);
    if (close == std::string::npos) return std::nullopt;
    return Edit{open + 1, close - open - 1, digest};
  }
  pugi::xml_node path = LastChild(installer, "Path");
  // Without a Path element the offset is -1, which becomes npos; the search then finds nothing and
  // no edit is made.
  std::size_t end = text.find("</Path", static_cast<std::size_t>(path.offset_debug()));
  if (end == std::string::npos) return std::nullopt;
  end = EndOfTag(text, end);
  if (end == std::string::npos) return std::nullopt;
  // The new element goes right after the '>' of the closing tag, which EndOfTag finds even in
  // `</Path >`.
  return Edit{end + 1, 0, "<Sha256>" + digest + "</Sha256>"};
}

// An installer entry: every child element of a Prerequisite's Installers, as setup reads
// them (the first 30 child nodes), with its prerequisite's place and name.
struct Entry {
  std::size_t prerequisite = 0;
  std::string name;
  pugi::xml_node installer;
};

// Positions in this list are what pairs an entry across separately parsed documents, so each parse
// must go through this same walk. The prerequisite's number starts at 1 and also counts those
// without installers.
std::vector<Entry> InstallerEntries(const pugi::xml_document& doc) {
  std::vector<Entry> entries;
  std::size_t index = 0;
  for (const auto& found : doc.select_nodes("//Prerequisites//Prerequisite")) {
    pugi::xml_node element = found.node();
    ++index;
    const std::string name = ChildText(element, "Name");
    ForEachReadEntry(LastChild(element, "Installers"), 30, nullptr, [&](const pugi::xml_node& installer, std::size_t) {
      if (installer.type() == pugi::node_element) entries.push_back({index, name, installer});
    });
  }
  return entries;
}

bool Parse(pugi::xml_document& doc, const std::string& text) { return static_cast<bool>(ParseXmlText(doc, text)); }

// `bytes` into `target` through a new file beside it that then takes its place, with the
// file's permissions (WritableXmlFile has refused a link and a read-only file).
void ReplaceFile(const fs::path& target, const std::string& bytes) {
  const fs::path temporary = target.parent_path() / (target.filename().string() + ".medium-check-" + std::to_string(getpid()));
  const auto permissions = fs::symlink_status(target).permissions();
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temporary.string());
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    ok = written > 0;
    if (ok) done += static_cast<std::size_t>(written);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) fs::permissions(temporary, permissions, ec);
  if (ok) fs::rename(temporary, target, ec);
  if (!ok || ec) {
    fs::remove(temporary, ec);
    throw std::runtime_error("cannot write " + target.string());
  }
}

// The xml file setup reads in `medium`, when medium-check may write it: the file itself,
// in the medium's folder. A symbolic link of that name (to another medium's file, say)
// and a file without write permission are refused, as is one larger than is read.
fs::path WritableXmlFile(const fs::path& medium) {
  std::error_code ec;
  // The first name setup tries that the medium holds a file or a link of, whatever the
  // link leads to: a link of that name is what setup opens.
  fs::path named;
  for (const auto& name : ConfigurationNames(medium, "xml")) {
    for (const auto& entry : fs::directory_iterator(medium, ec)) {
      if (named.empty() && Lowered(entry.path().filename().string()) == Lowered(name) &&
          (entry.is_symlink(ec) || entry.is_regular_file(ec))) {
        named = entry.path();
      }
    }
  }
  if (!named.empty() && fs::is_symlink(named, ec)) {
    throw std::runtime_error(named.filename().string() + " is a symbolic link (to " +
                             fs::read_symlink(named, ec).string() +
                             "): medium-check writes no file through a link; put the file itself on the medium");
  }
  const fs::path file = ConfigurationFile(medium, "xml");
  if (file.empty()) throw std::runtime_error("the medium has no ruvuvara.xml to write checksums into");
  const std::string name = file.filename().string();
  const bool writable = (fs::status(file, ec).permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                                                fs::perms::others_write)) != fs::perms::none;
  if (!writable || access(file.c_str(), W_OK) != 0) {
    throw std::runtime_error(name + " is read-only; no checksum written (make it writable to let medium-check write it)");
  }
  if (TooLargeToRead(file)) throw std::runtime_error(name + " is larger than medium-check reads; no checksum written");
  return file;
}

}  // namespace

// An empty result means the file could not be opened, read to its end or digested; an empty file
// still has a digest.
std::string FileSha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr || !EVP_DigestInit_ex(context, EVP_sha256(), nullptr)) {
    EVP_MD_CTX_free(context);
    return {};
  }
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and fails the stream, yet its bytes count: 70,000 bytes
    // arrive as 65,536 and then 4,464.
    if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int size = 0;
  // A read error also ends the loop, but without eof, so a digest of half a file is never
  // returned.
  bool ok = in.eof() && EVP_DigestFinal_ex(context, digest.data(), &size) && size == digest.size();
  EVP_MD_CTX_free(context);
  return ok ? os::sim::ToUtf8(HexDigest(digest)) : std::string();
}

WrittenHashes WriteInstallerHashes(const fs::path& medium) {
  const fs::path file = WritableXmlFile(medium);
  WrittenHashes result;
  result.file = file.filename().string();
  std::vector<std::string>& lines = result.lines;
  const std::string bytes = ReadFileBytes(file);
  const XmlBytes decoded = DecodeXmlBytes(bytes);
  const std::string fileName = file.filename().string();
  if (!decoded.problem.empty()) throw std::runtime_error(fileName + " does not hold its encoding; no checksum written");
  // The file's values are read from its text; a file in an encoding of single bytes (UTF-8
  // among them) is changed byte for byte, a UTF-16 file through its text.
  const bool utf16 = decoded.form == XmlBytes::Form::Utf16Le || decoded.form == XmlBytes::Form::Utf16Be;
  std::string text = utf16 ? decoded.text : bytes.substr(decoded.byteOrderMark.size());
  pugi::xml_document doc, read;
  if (!Parse(doc, text) || !Parse(read, decoded.text)) {
    throw std::runtime_error(fileName + " is not well-formed; no checksum written");
  }
  const std::vector<Entry> entries = InstallerEntries(doc), values = InstallerEntries(read);
  if (entries.size() != values.size()) throw std::runtime_error(fileName + " cannot be read in its encoding");
  const std::string prerequisites = TextOf(ProductSetting(read, "PrerequisiteRelativePath"));
  const std::string common = TextOf(ProductSetting(read, "CommonFolderRelativePath"));
  std::vector<Edit> edits;
  std::vector<std::pair<std::size_t, std::string>> written;  // entry, digest
  const FolderIndex index(medium);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& value = values[i];
    const std::string path = ChildText(value.installer, "Path");
    if (path.empty()) continue;
    const std::string what = "Prerequisite[" + std::to_string(value.prerequisite) + "]" +
                             (value.name.empty() ? "" : " (" + value.name + ")") + " " + path;
    if (path.find('%') != std::string::npos) {
      lines.push_back(what + ": names environment variables, which only the target machine knows; no checksum written");
      continue;
    }
    // Where setup looks: beside itself, then the prerequisites and the common folder.
    fs::path host;
    for (const std::string& folder : {std::string(), prerequisites, common}) {
      host = index.Find(folder + path);
      std::error_code ec;
      if (!host.empty() && fs::is_regular_file(host, ec)) break;
      host.clear();
    }
    if (host.empty()) {
      lines.push_back(what + ": not on the medium; no checksum written");
      continue;
    }
    if (LeadsOutOf(medium, host)) {
      lines.push_back(what + ": leads out of the medium; no checksum written");
      continue;
    }
    const std::string digest = FileSha256(host);
    if (digest.empty()) {
      lines.push_back(what + ": cannot be read; no checksum written");
      continue;
    }
    if (Lowered(ChildText(value.installer, "Sha256")) == digest) {
      lines.push_back(what + ": " + digest + " (unchanged)");
      continue;
    }
    auto edit = DigestEdit(text, entries[i].installer, digest);
    if (!edit) {
      lines.push_back(what + ": its element could not be changed; no checksum written");
      continue;
    }
    edits.push_back(*edit);
    written.push_back({i, digest});
    lines.push_back(what + ": " + digest);
  }
  if (edits.empty()) return result;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
  for (const auto& edit : edits) text.replace(edit.at, edit.length, edit.text);
  // The changed file must read as before with the new digests, or nothing is written.
  pugi::xml_document check;
  std::vector<Entry> after;
  bool same = Parse(check, text) && (after = InstallerEntries(check)).size() == entries.size();
  for (std::size_t k = 0; same && k < written.size(); ++k) {
    same = Lowered(ChildText(after[written[k].first].installer, "Sha256")) == written[k].second;
  }
  if (!same) throw std::runtime_error(fileName + " could not be changed without changing more of it; no checksum written");
  ReplaceFile(file, utf16 ? EncodeXmlText(text, decoded) : decoded.byteOrderMark + text);
  result.changed = true;
  return result;
}
