// The last parse of each xml configuration file, kept while a run holds a
// ConfigFileCache. Nothing in the system writes the configuration files, so a parse may
// serve the next read as long as the file is the same: before each read the file's stamp
// (which file, its size, its last-write time) is asked once, and any difference parses
// the file again. Without a ConfigFileCache every read parses, as before.
#pragma once

#include <map>
#include <memory>

#include "os/files.h"
#include "os/xml.h"
#include "prereqlib/config/config_files.h"

// The load of an xml file and its serialised text (empty unless Parsed); Failed also
// when no document could be created. The kept parse when the file is unchanged.
struct XmlFileLoad {
  os::XmlLoad outcome = os::XmlLoad::Failed;
  XmlText text;
};
XmlFileLoad LoadXmlFileOnce(const os::Text& path);

// A document holding `text` parsed; nullptr when it cannot be created or the text does
// not parse. A text that a kept parse gave is parsed once and that document kept.
std::shared_ptr<os::IXmlDocument> ParseXmlTextOnce(const XmlText& text);

// The reads on the constructing thread use the cache for the scope's lifetime. It holds
// its own component-system initialisation, so the documents it keeps stay valid
// between the readers' own initialisations and releases; when that fails, nothing is
// kept. Scopes nest: the inner one is used until it ends.
class ConfigFileCache {
 public:
  ConfigFileCache();
  ~ConfigFileCache();
  ConfigFileCache(const ConfigFileCache&) = delete;
  ConfigFileCache& operator=(const ConfigFileCache&) = delete;

 private:
  friend XmlFileLoad LoadXmlFileOnce(const os::Text& path);
  friend std::shared_ptr<os::IXmlDocument> ParseXmlTextOnce(const XmlText& text);
  struct Parse {
    os::FileStamp stamp;
    os::XmlLoad outcome;
    XmlText text;
    std::shared_ptr<os::IXmlDocument> textDocument;  // the text parsed again, once asked for
  };

  ComScope com_;  // released after the documents, which it keeps valid
  std::map<os::Text, Parse> parses_;
  ConfigFileCache* outer_;
};
