/*
 * Exercises the C and Java entry points at three depths: the text conversions alone, the query
 * functions called in process against a simulated machine, and the built shared library loaded at
 * run time. The Java cases need no virtual machine. A hand-filled JNI function table records each
 * call by name, so a test can compare the answer and also the order in which characters are
 * fetched and released and an exception is raised. The library case takes its machine from a
 * profile named in the environment.
 */
#include "entry_points.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "reqscan_test_machine.h"

namespace {

using os::Text;
using ::testing::ElementsAre;

// The unknown-identifier message without the identifier, which stands in front of it; for an empty
// identifier this is the whole message.
const Text kUnknownText =
    L" is not a recognized prerequisite used in ruvuvara.ini. Setup.exe will close now. Contact support for assistance.";

// A recognised but absent prerequisite gives 0, whereas an identifier the catalogue rejects raises
// an exception that turns into -1. The empty and the 100,000-character identifiers end on that
// same error path.
TEST(EntryPointsTest, CAnswersOneZeroOrMinusOne) {
  ReqscanMachine m;
  m.WithMsxml6(L"6.20.1099.0");
  EXPECT_EQ(QueryPrerequisiteForC(L"msxml6"), 1);
  EXPECT_EQ(QueryPrerequisiteForC(L"msxml3sp4"), 0);
  EXPECT_EQ(QueryPrerequisiteForC(L"nosuchthing"), -1);
  EXPECT_EQ(QueryPrerequisiteForC(L""), -1);
  EXPECT_EQ(QueryPrerequisiteForC(Text(100000, L'x')), -1);
}

TEST(EntryPointsTest, ModifiedUtf8IsCutAtCharacterBoundaries) {
  struct Case {
    const char* name;
    Text text;
    std::size_t limit;
    std::string bytes;
  };
  // U+1F600 less 0x10000 is 0xF600, which splits into the halves D83D and DE00 of three bytes
  // each. With limit 5 the pair would bring "a" to 7 bytes, so both halves go, although the first
  // alone would fit in 4. The text with a zero inside is built with an explicit length, as a plain
  // literal would end at the zero.
  const Case cases[] = {
      {"ascii", L"abc", 1023, "abc"},
      {"zero unit takes two bytes", Text(L"a\0b", 3), 1023, "a\xC0\x80" "b"},
      {"two-byte character", L"\u00e9", 1023, "\xC3\xA9"},
      {"three-byte character", L"\u20ac", 1023, "\xE2\x82\xAC"},
      {"supplementary character as two halves", Text(1, static_cast<wchar_t>(0x1F600)), 1023,
       "\xED\xA0\xBD\xED\xB8\x80"},
      {"cut before a character that does not fit", L"a\u00e9", 2, "a"},
      {"a pair is never split", L"a" + Text(1, static_cast<wchar_t>(0x1F600)), 5, "a"},
      {"exactly the limit", Text(1023, L'x'), 1023, std::string(1023, 'x')},
      {"beyond the limit", Text(5000, L'x'), 1023, std::string(1023, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToModifiedUtf8(c.text, c.limit), c.bytes);
  }
}

TEST(EntryPointsTest, Utf16UnitsBecomeText) {
  // Five units make four characters: D83D and DE00 join as 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600. The final D800 has no successor, so the bounds check must keep the conversion from
  // reading a sixth unit.
  const char16_t units[] = {u'j', 0xD83D, 0xDE00, u'x', 0xD800};
  const Text text = TextFromUtf16(units, 5);
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[0], L'j');
  EXPECT_EQ(static_cast<std::uint32_t>(text[1]), 0x1F600u);
  EXPECT_EQ(static_cast<std::uint32_t>(text[3]), 0xD800u);  // a lone half stays as it is
}

// A Java VM as far as the native method uses it: strings, the exception class, and a
// record of the calls in order.
struct FakeJava {
  JNINativeInterface_ table{};
  // Native code receives the address of this member, and the table's functions find their way back
  // to the whole object from it.
  JNIEnv env{};
  std::vector<std::string> calls;
  std::string thrownClass, thrownMessage;
  bool charactersAvailable = true;
  // Fetches not yet matched by a release; 0 after a call means the characters were given back
  // exactly as often as they were taken.
  int pinned = 0;

  FakeJava() {
    // The environment points into this same object, so a copied or moved FakeJava would still use
    // the table of the first one. The tests construct each one in place.
    env.functions = &table;
    table.GetStringChars = [](JNIEnv* e, jstring s, jboolean*) -> const jchar* {
      FakeJava& java = Of(e);
      java.calls.push_back("GetStringChars");
      if (!java.charactersAvailable) return nullptr;
      ++java.pinned;
      return reinterpret_cast<const jchar*>(reinterpret_cast<std::u16string*>(s)->c_str());
    };
    table.GetStringLength = [](JNIEnv* e, jstring s) -> jsize {
      Of(e).calls.push_back("GetStringLength");
      return static_cast<jsize>(reinterpret_cast<std::u16string*>(s)->size());
    };
    table.ReleaseStringChars = [](JNIEnv* e, jstring, const jchar*) {
      Of(e).calls.push_back("ReleaseStringChars");
      --Of(e).pinned;
    };
    table.FindClass = [](JNIEnv* e, const char* name) -> jclass {
      Of(e).calls.push_back("FindClass");
      Of(e).thrownClass = name;
      // Any non-null handle will do here, because ThrowNew ignores the class it is given; the name
      // is checked through thrownClass.
      return reinterpret_cast<jclass>(&Of(e).thrownClass);
    };
    table.ThrowNew = [](JNIEnv* e, jclass, const char* message) -> jint {
      Of(e).calls.push_back("ThrowNew");
      Of(e).thrownMessage = message;
      return 0;
    };
    table.DeleteLocalRef = [](JNIEnv* e, jobject) { Of(e).calls.push_back("DeleteLocalRef"); };
  }
  // Steps back from the env member to the object around it. The table holds plain function
  // pointers, so its lambdas cannot capture the object and must recover it this way.
  static FakeJava& Of(JNIEnv* e) { return *reinterpret_cast<FakeJava*>(reinterpret_cast<char*>(e) - offsetof(FakeJava, env)); }
};

jstring JavaString(std::u16string& s) { return reinterpret_cast<jstring>(&s); }

TEST(EntryPointsTest, JavaGetsTheAnswerAndTheCharactersBack) {
  ReqscanMachine m;
  m.WithMsxml6(L"6.20.1099.0");
  for (const auto& [identifier, answer] : {std::pair<std::u16string, jboolean>{u"msxml6", JNI_TRUE},
                                           std::pair<std::u16string, jboolean>{u"msxml3sp4", JNI_FALSE}}) {
    // A new fake for each identifier, so that the call list compared below holds one query only.
    FakeJava java;
    std::u16string s = identifier;
    EXPECT_EQ(QueryPrerequisiteForJava(&java.env, JavaString(s)), answer);
    EXPECT_THAT(java.calls, ElementsAre("GetStringChars", "GetStringLength", "ReleaseStringChars"));
    EXPECT_EQ(java.pinned, 0);
  }
}

TEST(EntryPointsTest, JavaErrorsBecomeAPendingExceptionAfterTheCharactersAreReleased) {
  ReqscanMachine m;
  FakeJava java;
  std::u16string s = u"nosuchthing";
  EXPECT_EQ(QueryPrerequisiteForJava(&java.env, JavaString(s)), JNI_FALSE);
  // The release comes before FindClass because the guard's scope ends before the query starts. JNI
  // allows few calls while an exception is pending, so the order matters.
  EXPECT_THAT(java.calls, ElementsAre("GetStringChars", "GetStringLength", "ReleaseStringChars", "FindClass",
                                      "ThrowNew", "DeleteLocalRef"));
  EXPECT_EQ(java.thrownClass, "java/lang/Exception");
  EXPECT_EQ(os::sim::FromUtf8(java.thrownMessage), L"nosuchthing" + kUnknownText);

  // An identifier of 100,000 characters: the message is cut to 1023 bytes.
  FakeJava longCall;
  // The identifier leads the message, so the first 1023 bytes are all x and the explanation after
  // it is cut off entirely.
  std::u16string huge(100000, u'x');
  EXPECT_EQ(QueryPrerequisiteForJava(&longCall.env, JavaString(huge)), JNI_FALSE);
  EXPECT_EQ(longCall.thrownMessage, std::string(1023, 'x'));
  EXPECT_EQ(longCall.pinned, 0);
}

TEST(EntryPointsTest, JavaNullStringAndMissingCharactersNeverCrash) {
  ReqscanMachine m;
  FakeJava nullCall;
  EXPECT_EQ(QueryPrerequisiteForJava(&nullCall.env, nullptr), JNI_FALSE);
  // A null string skips the character calls altogether and is queried as the empty identifier,
  // which the catalogue rejects.
  EXPECT_THAT(nullCall.calls, ElementsAre("FindClass", "ThrowNew", "DeleteLocalRef"));
  EXPECT_EQ(os::sim::FromUtf8(nullCall.thrownMessage), kUnknownText);

  // Out of memory in the VM: it has raised its own error; nothing is released or thrown.
  FakeJava noCharacters;
  noCharacters.charactersAvailable = false;
  std::u16string s = u"msxml6";
  EXPECT_EQ(QueryPrerequisiteForJava(&noCharacters.env, JavaString(s)), JNI_FALSE);
  EXPECT_THAT(noCharacters.calls, ElementsAre("GetStringChars"));
}

// The shared library as another program loads it: its C export against the machine
// profile that RUVUVARA_MACHINE names, and nothing but the entry points exported.
TEST(EntryPointsTest, SharedLibraryAnswersFromTheMachineProfile) {
  // Must be set before the first export is called: the library loads its machine once, on that
  // call, and keeps it for later ones.
  ASSERT_EQ(setenv("RUVUVARA_MACHINE", RUVUVARA_REQSCAN_PROFILE, 1), 0);
  void* library = dlopen(RUVUVARA_REQSCAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Query = int (*)(const char16_t*);
  // The identifier type matches ReqscanChar outside Windows, where it is char16_t; a wchar_t
  // string would have units of the wrong width.
  auto query = reinterpret_cast<Query>(dlsym(library, "c_IsPrerequisiteInstalled"));
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query(u"msxml6"), 1);
  EXPECT_EQ(query(u"mdac28"), 0);
  EXPECT_EQ(query(u"nosuchthing"), -1);
  EXPECT_EQ(query(nullptr), -1);
  for (const char* name : {"msi_IsPrerequisiteInstalled", "msi_IsPrerequisiteXmlInstalled", "msi_YesNoMessageBox",
                           "Java_com_corvane_install_util_WinReqscanUtil_isPrerequisiteInstalled"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  // The internal query under its mangled C++ name must not be found, which shows that symbols are
  // hidden unless they are exported on purpose.
  EXPECT_EQ(dlsym(library, "_Z27IsPrerequisiteInstalledByIdRKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEE"),
            nullptr);
  // A custom action with a handle no installation gave: a clean failure.
  using Action = std::uint32_t (*)(std::uint32_t);
  EXPECT_EQ(reinterpret_cast<Action>(dlsym(library, "msi_IsPrerequisiteInstalled"))(77), 1603u);
  dlclose(library);
}

}  // namespace
