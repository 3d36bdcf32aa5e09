#include "prereqlib/platform/path_text.h"

#include <gtest/gtest.h>

#include "os/sim/text.h"

namespace {

TEST(PathText, SplitPath) {
  struct Case {
    const wchar_t *path, *drive, *folder, *name, *extension;
  } const cases[] = {
      {L"C:\\dir\\file.ext", L"C:", L"\\dir\\", L"file", L".ext"},
      {L"C:\\a.b\\file", L"C:", L"\\a.b\\", L"file", L""},  // a dot in a folder is no extension
      {L"C:\\Media\\Setup.EXE", L"C:", L"\\Media\\", L"Setup", L".EXE"},
      {L"C:\\x\\file.tar.gz", L"C:", L"\\x\\", L"file.tar", L".gz"},
      {L"C:file.txt", L"C:", L"", L"file", L".txt"},
      {L"C:\\dir\\", L"C:", L"\\dir\\", L"", L""},
      {L"\\\\server\\share\\x.msi", L"", L"\\\\server\\share\\", L"x", L".msi"},
      {L"dir/sub\\f.x", L"", L"dir/sub\\", L"f", L".x"},
      {L"setup.exe", L"", L"", L"setup", L".exe"},
      {L"C:\\dir\\.profile", L"C:", L"\\dir\\", L"", L".profile"},
      {L"name.", L"", L"", L"name", L"."},
      {L"", L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SplitPathParts parts = SplitPath(c.path);
    EXPECT_EQ(c.drive, parts.drive);
    EXPECT_EQ(c.folder, parts.folder);
    EXPECT_EQ(c.name, parts.name);
    EXPECT_EQ(c.extension, parts.extension);
  }
}

struct TextCase {
  const wchar_t *input, *expected;
};

// Each input through `transform` gives its expected text.
template <std::size_t N>
void CheckTextCases(const TextCase (&cases)[N], os::Text (*transform)(const os::Text&)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.expected, transform(c.input));
  }
}

TEST(PathText, RemoveArgs) {
  const TextCase cases[] = {
      {L"\"C:\\Program Files\\x.exe\" /s /v\"a b\"", L"\"C:\\Program Files\\x.exe\""},
      {L"\"C:\\Program Files\\x.exe\"", L"\"C:\\Program Files\\x.exe\""},
      {L"C:\\x.exe /s /v", L"C:\\x.exe"},
      {L"C:\\x.exe  /s", L"C:\\x.exe"},
      {L"C:\\x.exe ", L"C:\\x.exe"},
      {L"C:\\x.exe", L"C:\\x.exe"},
      {L"\"C:\\Program Files\\x.exe", L"\"C:\\Program Files\\x.exe"},  // never closed: all of it
      {L"", L""},
  };
  CheckTextCases(cases, RemoveArgs);
}

TEST(PathText, UnquoteSpaces) {
  const TextCase cases[] = {
      {L"\"C:\\Program Files\\x.exe\"", L"C:\\Program Files\\x.exe"},
      {L"C:\\Program Files\\x.exe", L"C:\\Program Files\\x.exe"},
      {L"\"C:\\x.exe", L"\"C:\\x.exe"},
      {L"C:\\x.exe\"", L"C:\\x.exe\""},
      {L"\"a\" \"b\"", L"a\" \"b"},  // only the outer pair goes
      {L"\"\"", L""},
      {L"", L""},
  };
  CheckTextCases(cases, UnquoteSpaces);
}

TEST(PathText, RemoveFileSpec) {
  const TextCase cases[] = {
      {L"C:\\dir\\sub\\file.txt", L"C:\\dir\\sub"},
      {L"C:\\dir\\", L"C:\\dir"},
      {L"C:\\file.txt", L"C:\\"},
      {L"C:\\", L"C:\\"},
      {L"C:file.txt", L"C:"},
      {L"\\file.txt", L"\\"},
      {L"\\\\server\\share\\file.txt", L"\\\\server\\share"},
      {L"file.txt", L""},
      {L"", L""},
  };
  CheckTextCases(cases, RemoveFileSpec);
}

TEST(PathText, IsRelativePath) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"C:\\dir\\x.exe", false}, {L"c:/dir/x.exe", false}, {L"\\\\server\\share\\x.exe", false},
      {L"\\dir\\x.exe", false},   {L"dir\\x.exe", true},   {L"..\\x.exe", true},
      {L".\\x.exe", true},         {L"C:x.exe", true},        {L"x.exe", true},
      {L"", true},
  };
  for (const auto& [path, relative] : cases) EXPECT_EQ(IsRelativePath(path), relative) << os::sim::ToUtf8(path);
}

// A path of the medium is read against setup's folder, never against the working
// folder or the working folder's drive.
TEST(PathText, PathOnTheMedium) {
  using os::Text;
  const Text kLocal = L"C:\\Media\\";
  const Text kShare = L"\\\\server\\share\\Medium\\";
  struct Case {
    Text path, setupFolder, expected;
  } cases[] = {
      {L"sample\\x.exe", kLocal, L"C:\\Media\\sample\\x.exe"},
      {L"..\\x.exe", kShare, L"\\\\server\\share\\Medium\\..\\x.exe"},
      {L"\\Tools\\x.exe", kLocal, L"C:\\Tools\\x.exe"},
      {L"\\Tools\\x.exe", kShare, L"\\\\server\\share\\Tools\\x.exe"},
      {L"/Tools/x.exe", L"\\\\server\\share\\", L"\\\\server\\share/Tools/x.exe"},
      {L"C:x.exe", kLocal, L"C:\\x.exe"},
      {L"d:tools\\x.exe", kShare, L"d:\\tools\\x.exe"},
      {L"C:\\Tools\\x.exe", kShare, L"C:\\Tools\\x.exe"},
      {L"\\\\other\\s\\x.exe", kLocal, L"\\\\other\\s\\x.exe"},
      {L"x.exe", L"", L"x.exe"},
      {L"\\x.exe", L"", L"\\x.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathOnMedium(c.path, c.setupFolder), c.expected) << os::sim::ToUtf8(c.path + L" in " + c.setupFolder);
  }
}

}  // namespace
