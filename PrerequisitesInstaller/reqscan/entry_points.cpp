#include "entry_points.h"

#include "prereqlib/platform/exceptions.h"
#include "prerequisite_query.h"

namespace {

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text's UTF-16 code units: os::Text holds them directly where wchar_t has 16
// bits, and code points elsewhere.
std::u16string Utf16Units(const os::Text& text) {
  std::u16string units;
  for (wchar_t c : text) {
    const auto point = static_cast<std::uint32_t>(c);
    if (point > 0xFFFF && point <= 0x10FFFF) {
      units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(point);
    }
  }
  return units;
}

// One UTF-16 unit in modified UTF-8: the zero unit takes two bytes, and each half of a
// surrogate pair is encoded on its own.
std::string EncodeUnit(char16_t unit) {
  const auto u = static_cast<std::uint32_t>(unit);
  if (u != 0 && u < 0x80) return std::string(1, static_cast<char>(u));
  if (u < 0x800) return {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
  return {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
          static_cast<char>(0x80 | (u & 0x3F))};
}

}  // namespace

os::Text TextFromUtf16(const char16_t* units, std::size_t count) {
  os::Text text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t unit = units[i];
    if constexpr (sizeof(wchar_t) < 4) {
      text += static_cast<wchar_t>(unit);
    } else if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else {
      text += static_cast<wchar_t>(unit);
    }
  }
  return text;
}

std::string ToModifiedUtf8(const os::Text& text, std::size_t limit) {
  const std::u16string units = Utf16Units(text);
  std::string bytes;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A surrogate pair is kept whole or left out whole.
    std::string next = EncodeUnit(units[i]);
    if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      next += EncodeUnit(units[++i]);
    }
    if (bytes.size() + next.size() > limit) break;
    bytes += next;
  }
  return bytes;
}

int QueryPrerequisiteForC(const os::Text& identifier) {
  try {
    return IsPrerequisiteInstalledById(identifier) ? 1 : 0;
  } catch (const CDescriptiveException&) {
    return -1;
  }
}

void ThrowJavaException(JNIEnv* env, const os::Text& message) {
  jclass exceptionClass = env->FindClass("java/lang/Exception");
  // Without the class the VM has already raised NoClassDefFoundError.
  if (exceptionClass == nullptr) return;
  env->ThrowNew(exceptionClass, ToModifiedUtf8(message, kJavaMessageLimit).c_str());
  env->DeleteLocalRef(exceptionClass);
}

jboolean QueryPrerequisiteForJava(JNIEnv* env, jstring identifier) {
  os::Text text;
  if (identifier != nullptr) {
    const jchar* characters = env->GetStringChars(identifier, nullptr);
    // Without characters the VM has already raised OutOfMemoryError.
    if (characters == nullptr) return JNI_FALSE;
    // Released whatever happens below.
    struct Release {
      JNIEnv* env;
      jstring string;
      const jchar* characters;
      ~Release() { env->ReleaseStringChars(string, characters); }
    } release{env, identifier, characters};
    const auto length = static_cast<std::size_t>(env->GetStringLength(identifier));
    text = TextFromUtf16(reinterpret_cast<const char16_t*>(characters), length);
  }
  try {
    return IsPrerequisiteInstalledById(text) ? JNI_TRUE : JNI_FALSE;
  } catch (const CDescriptiveException& e) {
    ThrowJavaException(env, e.GetMessage());
    return JNI_FALSE;
  }
}
