package com.corvane.install.util;

/** The Java side of Reqscan's native method: asks whether a built-in prerequisite is installed. */
public final class WinReqscanUtil {
    static {
        System.loadLibrary("reqscan");
    }

    private WinReqscanUtil() {}

    /**
     * True when the prerequisite with this identifier is installed; false when it is not.
     * Throws java.lang.Exception with the library's message when the question cannot be answered.
     */
    public static native boolean isPrerequisiteInstalled(String identifier) throws Exception;
}
