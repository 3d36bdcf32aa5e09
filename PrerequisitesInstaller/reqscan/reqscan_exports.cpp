// The exported entry points: each makes sure the port is installed and lets no
// exception out (an export that cannot answer fails as its caller expects).
#include "reqscan_exports.h"

#include <jni.h>

#include "custom_actions.h"
#include "entry_points.h"
#include "reqscan_platform.h"

namespace {

template <typename Action>
std::uint32_t RunAction(Action action, std::uint32_t install) {
  try {
    os::Text problem;
    if (!EnsureReqscanPlatform(problem)) return kActionFailure;
    return action(install);
  } catch (...) {
    return kActionFailure;
  }
}

}  // namespace

std::uint32_t REQSCAN_STDCALL msi_IsPrerequisiteInstalled(std::uint32_t install) {
  return RunAction(IsPrerequisiteInstalledAction, install);
}

std::uint32_t REQSCAN_STDCALL msi_IsPrerequisiteXmlInstalled(std::uint32_t install) {
  return RunAction(IsPrerequisiteXmlInstalledAction, install);
}

std::uint32_t REQSCAN_STDCALL msi_YesNoMessageBox(std::uint32_t install) {
  return RunAction(YesNoMessageBoxAction, install);
}

int c_IsPrerequisiteInstalled(const ReqscanChar* identifier) {
  try {
    os::Text problem;
    if (!EnsureReqscanPlatform(problem)) return -1;
    std::size_t length = 0;
    if (identifier != nullptr) {
      while (identifier[length] != 0) ++length;
    }
    return QueryPrerequisiteForC(
        identifier == nullptr ? os::Text() : TextFromUtf16(reinterpret_cast<const char16_t*>(identifier), length));
  } catch (...) {
    return -1;
  }
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_corvane_install_util_WinReqscanUtil_isPrerequisiteInstalled(
    JNIEnv* env, jobject /*classOrObject*/, jstring identifier) {
  try {
    os::Text problem;
    if (!EnsureReqscanPlatform(problem)) {
      ThrowJavaException(env, problem);
      return JNI_FALSE;
    }
    return QueryPrerequisiteForJava(env, identifier);
  } catch (...) {
    // Only when even the exception could not be raised (out of memory): a plain false.
    return JNI_FALSE;
  }
}
