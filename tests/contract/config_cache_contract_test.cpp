// The configuration file cache on each side: its kept parse of ruvuvara.xml stays usable
// after the readers' own component-system scopes have ended (on Windows, MSXML
// documents outliving CoUninitialize of the readers), and a file that changes between
// two reads is parsed again.
#include <gtest/gtest.h>

#include "contract_environment.h"
#include "os/sim/text.h"
#include "prereqlib/config/config_file_cache.h"
#include "prereqlib/config/config_files.h"
#include "prereqlib/platform/file_helpers.h"
#include "prereqlib/platform/run_notes.h"

namespace {

using os::Text;

std::string Named(const std::string& name) {
  return "<Prerequisites><Product><DisplayName>" + name + "</DisplayName></Product></Prerequisites>";
}

class ConfigCacheContract : public testing::Test {
 protected:
  ConfigCacheContract() : env_(MakeContractEnvironment()), guard_(env_->Platform()), dir_(env_->NewScratchFolder()) {
    // Format messages go to a log instead of a message box nobody would answer.
    SetUnattended(true);
    SetRunLog(dir_ + L"notes.log");
    ForgetXmlFormatProblems();
  }
  ~ConfigCacheContract() override {
    SetRunLog(L"");
    SetUnattended(false);
    ForgetXmlFormatProblems();
    DeleteFolderTree(dir_);
  }

  // The file written anew under `name` (the same file when it exists), with the write
  // time given.
  void Write(const Text& name, const std::string& content, std::uint64_t writeTime) {
    auto file = os::Files().CreateShared(dir_ + name);
    ASSERT_TRUE(file && file->Append({content.begin(), content.end()}));
    file.reset();
    env_->SetWriteTime(dir_ + name, writeTime);
  }
  // The display name and whether the read found the file malformed.
  std::pair<Text, bool> Read() {
    ForgetXmlFormatProblems();
    Text value = ReadXmlProductSetting(xml_, L"DisplayName", L"default");
    return {value, XmlFormatProblemSeen()};
  }

  std::unique_ptr<ContractEnvironment> env_;
  os::ScopedPlatform guard_;
  Text dir_;
  Text xml_ = dir_ + L"ruvuvara.xml";
};

constexpr std::uint64_t kTime = 132223104000000000ull;  // 2020-01-01 00:00 UTC
constexpr std::uint64_t kSecond = 10000000ull;

TEST_F(ConfigCacheContract, AnUnchangedFileIsParsedOnceAndAChangedOneAgain) {
  using Answer = std::pair<Text, bool>;
  Write(L"ruvuvara.xml", Named("One"), kTime);
  ConfigFileCache cache;
  EXPECT_EQ(Read(), (Answer{L"One", false}));
  EXPECT_EQ(Read(), (Answer{L"One", false})) << "the kept parse, after the reader's own scope ended";

  Write(L"ruvuvara.xml", Named("Two"), kTime + kSecond);
  EXPECT_EQ(Read(), (Answer{L"Two", false})) << "the same size, a new write time";
  Write(L"ruvuvara.xml", Named("Six"), kTime + kSecond);
  EXPECT_EQ(Read(), (Answer{L"Two", false})) << "the same stamp: the kept parse answers";
  Write(L"ruvuvara.xml", Named("Seven"), kTime + kSecond);
  EXPECT_EQ(Read(), (Answer{L"Seven", false})) << "another size";

  Write(L"other.xml", Named("Eight"), kTime + kSecond);
  ASSERT_TRUE(os::Files().MoveFile(dir_ + L"other.xml", xml_, true));
  EXPECT_EQ(Read(), (Answer{L"Eight", false})) << "another file moved over it";

  ASSERT_TRUE(os::Files().DeleteFile(xml_));
  EXPECT_EQ(Read(), (Answer{L"", true})) << "a missing file reads as malformed";

  Write(L"ruvuvara.xml", "<Prerequisites><Product>", kTime);
  EXPECT_EQ(Read(), (Answer{L"", true}));
  EXPECT_EQ(Read(), (Answer{L"", true})) << "reported at every read";
}

}  // namespace
