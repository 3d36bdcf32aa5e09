#include "installer_hashes.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include "config_findings.h"
#include "medium_text.h"

namespace fs = std::filesystem;

namespace {

std::string SettingOf(const pugi::xml_document& doc, const char* name) {
  auto found = doc.select_node((std::string("//Prerequisites//Product//") + name).c_str());
  return found ? Trimmed(found.node().child_value()) : std::string();
}

// The host file of a medium-relative Windows path; empty when it is absent.
fs::path OnMedium(const fs::path& medium, const std::string& windowsPath) {
  fs::path host = medium;
  for (const auto& part : SplitPath(windowsPath)) {
    fs::path next = FileIgnoringCase(host, part);
    if (next.empty()) {
      std::error_code ec;
      next = fs::is_directory(host / part, ec) ? host / part : fs::path();
      // A folder whose name differs in case only.
      if (next.empty()) {
        for (const auto& entry : fs::directory_iterator(host, ec)) {
          if (entry.is_directory() && Lowered(entry.path().filename().string()) == Lowered(part)) next = entry.path();
        }
      }
    }
    if (next.empty()) return {};
    host = next;
  }
  std::error_code ec;
  return fs::is_regular_file(host, ec) ? host : fs::path();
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
  fs::path file = FileIgnoringCase(medium, "ruvuvara.xml");
  if (file.empty()) throw std::runtime_error("the medium has no ruvuvara.xml to write checksums into");
  pugi::xml_document doc;
  const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration | pugi::parse_pi |
                           pugi::parse_ws_pcdata;
  pugi::xml_parse_result parsed = doc.load_file(file.c_str(), options);
  if (!parsed) throw std::runtime_error("ruvuvara.xml is not well-formed: " + std::string(parsed.description()));
  const std::string prerequisites = SettingOf(doc, "PrerequisiteRelativePath");
  const std::string common = SettingOf(doc, "CommonFolderRelativePath");
  std::vector<std::string> lines;
  std::size_t index = 0;
  bool changed = false;
  for (const auto& found : doc.select_nodes("//Prerequisites//Prerequisite")) {
    pugi::xml_node element = found.node();
    const std::string name = Trimmed(element.child("Name").child_value());
    const std::string owner = "Prerequisite[" + std::to_string(++index) + "]" + (name.empty() ? "" : " (" + name + ")");
    for (const auto& entry : element.select_nodes("Installers/Installer")) {
      pugi::xml_node installer = entry.node();
      const std::string path = Trimmed(installer.child("Path").child_value());
      if (path.empty()) continue;
      const std::string what = owner + " " + path;
      if (path.find('%') != std::string::npos) {
        lines.push_back(what + ": names environment variables, which only the target machine knows; no checksum written");
        continue;
      }
      // Where setup looks: beside itself, then the prerequisites and the common folder.
      fs::path host = OnMedium(medium, path);
      if (host.empty()) host = OnMedium(medium, prerequisites + path);
      if (host.empty()) host = OnMedium(medium, common + path);
      if (host.empty()) {
        lines.push_back(what + ": not on the medium; no checksum written");
        continue;
      }
      const std::string digest = FileSha256(host);
      if (digest.empty()) {
        lines.push_back(what + ": cannot be read; no checksum written");
        continue;
      }
      pugi::xml_node element256 = installer.child("Sha256");
      if (!element256) element256 = installer.append_child("Sha256");
      if (Lowered(Trimmed(element256.text().get())) == digest) {
        lines.push_back(what + ": " + digest + " (unchanged)");
        continue;
      }
      element256.text().set(digest.c_str());
      changed = true;
      lines.push_back(what + ": " + digest);
    }
  }
  if (changed) {
    fs::path temporary = file;
    temporary += ".medium-check-" + std::to_string(getpid());
    if (!doc.save_file(temporary.c_str(), "", pugi::format_raw, parsed.encoding)) {
      std::error_code ec;
      fs::remove(temporary, ec);
      throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, file);
  }
  return lines;
}
