#include "prereqlib/config/config_file_cache.h"

#include "os/platform.h"

namespace {

// The innermost cache of the calling thread.
thread_local ConfigFileCache* g_cache = nullptr;

XmlFileLoad LoadAndSerialize(const os::Text& path) {
  XmlFileLoad load;
  auto document = CreateXmlDocument();
  if (!document) return load;
  load.outcome = document->LoadFile(path);
  load.text = std::make_shared<const os::Text>(load.outcome == os::XmlLoad::Parsed ? document->Serialize() : os::Text());
  return load;
}

}  // namespace

ConfigFileCache::ConfigFileCache() : outer_(g_cache) {
  if (com_.Ok()) g_cache = this;
}

ConfigFileCache::~ConfigFileCache() {
  if (g_cache == this) g_cache = outer_;
  parses_.clear();
}

XmlFileLoad LoadXmlFileOnce(const os::Text& path) {
  if (g_cache == nullptr) return LoadAndSerialize(path);
  auto& parses = g_cache->parses_;
  // Asked before the load: a change during the load then shows at the next read.
  const std::optional<os::FileStamp> stamp = os::Files().GetStamp(path);
  auto kept = parses.find(path);
  if (stamp && kept != parses.end() && kept->second.stamp == *stamp) return {kept->second.outcome, kept->second.text};
  if (kept != parses.end()) parses.erase(kept);
  XmlFileLoad load = LoadAndSerialize(path);
  // A failed load may succeed next time; a parse or a malformed file stays what it was.
  if (stamp && load.outcome != os::XmlLoad::Failed) parses[path] = {*stamp, load.outcome, load.text, nullptr};
  return load;
}

std::shared_ptr<os::IXmlDocument> ParseXmlTextOnce(const XmlText& text) {
  ConfigFileCache::Parse* kept = nullptr;
  if (g_cache != nullptr) {
    for (auto& entry : g_cache->parses_) {
      if (entry.second.text == text) kept = &entry.second;
    }
  }
  if (kept != nullptr && kept->textDocument) return kept->textDocument;
  std::shared_ptr<os::IXmlDocument> document = CreateXmlDocument();
  if (!document || !text || document->LoadText(*text) != os::XmlLoad::Parsed) return nullptr;
  if (kept != nullptr) kept->textDocument = document;
  return document;
}
