// The C and Java entry points of Reqscan behind their exports: the same question as the
// custom actions, for a built-in identifier, answered as a number or a Java boolean.
#pragma once

#include <jni.h>

#include <string>

#include "os/types.h"

// Java exception messages hold at most this many bytes before their terminator.
inline constexpr std::size_t kJavaMessageLimit = 1023;

// The text of `count` UTF-16 code units (as C and Java callers hand them over).
os::Text TextFromUtf16(const char16_t* units, std::size_t count);
// `text` in the modified UTF-8 that JNI takes, cut at a character boundary to at most
// `limit` bytes.
std::string ToModifiedUtf8(const os::Text& text, std::size_t limit);

// 1 installed, 0 not installed, -1 when the question cannot be answered (unknown
// identifier or detection error).
int QueryPrerequisiteForC(const os::Text& identifier);

// The Java native method: true or false; on an error false with a pending
// java.lang.Exception carrying the library's message. The string's characters are
// released on every path; a null string counts as the empty identifier.
jboolean QueryPrerequisiteForJava(JNIEnv* env, jstring identifier);
// Raises java.lang.Exception with `message` (cut to kJavaMessageLimit bytes).
void ThrowJavaException(JNIEnv* env, const os::Text& message);
