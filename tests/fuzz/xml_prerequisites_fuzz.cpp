// Everything setup reads from ruvuvara.xml: the input is the file. The product
// settings, the records of every <Prerequisite> and the three lists are read as setup
// reads them, and every generic prerequisite is asked whether it is installed (its
// search mechanism runs against the simulated machine).
#include "fuzz_support.h"
#include "os/platform.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/lists/prerequisite_lists.h"
#include "prereqlib/config/product_settings.h"
#include "prereqlib/platform/exceptions.h"

namespace {

const os::Text kXml = L"C:\\Media\\ruvuvara.xml";

const wchar_t* const kSettings[] = {
    setting::kInstallationPath,         setting::kDisplayName,
    setting::kSleepTime,                setting::kRestartDialogMessage,
    setting::kSkipRestartMachineBeforeInstall, setting::kRestartBeforeInstall,
    setting::kPrerequisiteRelativePath, setting::kSystemRestorePointRequired,
    setting::kCommonFolderRelativePath,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScopedFuzzMachine m;
  m->WithFile(kXml, std::string(reinterpret_cast<const char*>(data), size));
  for (const wchar_t* key : kSettings) {
    ReadXmlSetting(kXml, key);
    ReadXmlProductSetting(kXml, key, L"default");
  }
  {
    ComScope com;
    for (const auto& element : SelectXmlNodes(ReadXmlFileText(kXml), L"//Prerequisites//Prerequisite")) {
      CXmlPrerequisiteInfo record;
      ReadXmlPrerequisiteRecord(*element, record);
    }
  }
  PrerequisiteLists lists;
  LoadXmlPrerequisites(lists);
  for (XmlListKind kind : {XmlListKind::Visible, XmlListKind::Unlisted, XmlListKind::Hidden}) {
    std::vector<CXmlPrerequisiteInfo> missing;
    try {
      CollectMissingXmlPrerequisites(lists, kind, missing);
    } catch (const CDescriptiveException&) {
    }
  }
  return 0;
}
