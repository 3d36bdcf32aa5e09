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
#include "medium_text.h"
#include "xml_bytes.h"
#include "xml_fields.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string SettingOf(const pugi::xml_document& doc, const char* name) {
  auto found = doc.select_nodes((std::string("//Prerequisites//Product//") + name).c_str());
  return found.empty() ? std::string() : TextOf(found[found.size() - 1].node());
}

struct Edit {
  std::size_t at = 0;
  std::size_t length = 0;
  std::string text;
};

// The edit that gives `installer` the digest: the text of its Sha256 element replaced,
// or a new element after its Path element. Offsets are those of `text`.
std::optional<Edit> DigestEdit(const std::string& text, const pugi::xml_node& installer, const std::string& digest) {
  pugi::xml_node sha = LastChild(installer, "Sha256");
  if (sha) {
    std::size_t open = text.find('>', static_cast<std::size_t>(sha.offset_debug()));
    if (open == std::string::npos) return std::nullopt;
    if (text[open - 1] == '/') {  // <Sha256/>
      std::size_t begin = text.rfind('<', open);
      return Edit{begin, open + 1 - begin, "<Sha256>" + digest + "</Sha256>"};
    }
    std::size_t close = text.find("</", open);
    if (close == std::string::npos) return std::nullopt;
    return Edit{open + 1, close - open - 1, digest};
  }
  pugi::xml_node path = LastChild(installer, "Path");
  std::size_t end = text.find("</Path", static_cast<std::size_t>(path.offset_debug()));
  if (end == std::string::npos) return std::nullopt;
  end = text.find('>', end);
  if (end == std::string::npos) return std::nullopt;
  return Edit{end + 1, 0, "<Sha256>" + digest + "</Sha256>"};
}

// `bytes` into `file` through a new file beside it that then takes its place, with the
// file's permissions; a link is followed to the file it names.
void ReplaceFile(const fs::path& file, const std::string& bytes) {
  const fs::path target = fs::canonical(file);
  const fs::path temporary = target.parent_path() / (target.filename().string() + ".medium-check-" + std::to_string(getpid()));
  const auto permissions = fs::status(target).permissions();
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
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

}  // namespace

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
    if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  bool ok = in.eof() && EVP_DigestFinal_ex(context, digest, &size);
  EVP_MD_CTX_free(context);
  if (!ok) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

std::vector<std::string> WriteInstallerHashes(const fs::path& medium) {
  fs::path file = ConfigurationFile(medium, "xml");
  if (file.empty()) throw std::runtime_error("the medium has no ruvuvara.xml to write checksums into");
  const std::string bytes = ReadBytes(file);
  const XmlBytes decoded = DecodeXmlBytes(bytes);
  if (!decoded.problem.empty()) {
    throw std::runtime_error(file.filename().string() + " does not hold its encoding; no checksum written");
  }
  // Files in an encoding of single bytes (UTF-8 among them) are changed byte for byte;
  // UTF-16 files through their text.
  const bool utf16 = decoded.form == XmlBytes::Form::Utf16Le || decoded.form == XmlBytes::Form::Utf16Be;
  std::string text = utf16 ? decoded.text : bytes.substr(decoded.byteOrderMark.size());
  pugi::xml_document doc;
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_doctype;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    throw std::runtime_error(file.filename().string() + " is not well-formed: " + std::string(parsed.description()));
  }
  const std::string prerequisites = SettingOf(doc, "PrerequisiteRelativePath");
  const std::string common = SettingOf(doc, "CommonFolderRelativePath");
  std::vector<std::string> lines;
  std::vector<Edit> edits;
  std::size_t index = 0;
  for (const auto& found : doc.select_nodes("//Prerequisites//Prerequisite")) {
    pugi::xml_node element = found.node();
    const std::string name = TextOf(LastChild(element, "Name"));
    const std::string owner = "Prerequisite[" + std::to_string(++index) + "]" + (name.empty() ? "" : " (" + name + ")");
    // Every child element of Installers is an entry, whatever its name; the first 30
    // child nodes are read.
    pugi::xml_node group = LastChild(element, "Installers");
    std::size_t place = 0;
    for (const auto& installer : group.children()) {
      if (installer.type() == pugi::node_pcdata && Trimmed(installer.value()).empty()) continue;
      if (++place > 30) break;
      if (installer.type() != pugi::node_element) continue;
      const std::string path = TextOf(LastChild(installer, "Path"));
      if (path.empty()) continue;
      const std::string what = owner + " " + path;
      if (path.find('%') != std::string::npos) {
        lines.push_back(what + ": names environment variables, which only the target machine knows; no checksum written");
        continue;
      }
      // Where setup looks: beside itself, then the prerequisites and the common folder.
      fs::path host;
      for (const std::string& folder : {std::string(), prerequisites, common}) {
        host = PathIgnoringCase(medium, folder + path);
        std::error_code ec;
        if (!host.empty() && fs::is_regular_file(host, ec)) break;
        host.clear();
      }
      if (host.empty()) {
        lines.push_back(what + ": not on the medium; no checksum written");
        continue;
      }
      const std::string digest = FileSha256(host);
      if (digest.empty()) {
        lines.push_back(what + ": cannot be read; no checksum written");
        continue;
      }
      if (Lowered(TextOf(LastChild(installer, "Sha256"))) == digest) {
        lines.push_back(what + ": " + digest + " (unchanged)");
        continue;
      }
      auto edit = DigestEdit(text, installer, digest);
      if (!edit) {
        lines.push_back(what + ": its element could not be changed; no checksum written");
        continue;
      }
      edits.push_back(*edit);
      lines.push_back(what + ": " + digest);
    }
  }
  if (edits.empty()) return lines;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
  for (const auto& edit : edits) text.replace(edit.at, edit.length, edit.text);
  ReplaceFile(file, utf16 ? EncodeXmlText(text, decoded) : decoded.byteOrderMark + text);
  return lines;
}
