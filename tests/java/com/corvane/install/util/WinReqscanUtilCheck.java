package com.corvane.install.util;

import java.util.ArrayList;
import java.util.List;

/**
 * Runs the native method of WinReqscanUtil in a real Java VM against the simulated machine that
 * RUVUVARA_MACHINE names. Arguments: an identifier that is present, one that is absent. Exits
 * with 1 and names every failed case when any fails.
 */
public final class WinReqscanUtilCheck {
    private static final String UNKNOWN_TEXT =
        " is not a recognized prerequisite used in ruvuvara.ini. Setup.exe will close now. Contact support for assistance.";

    private static final List<String> failures = new ArrayList<>();

    private static void check(String name, boolean condition) {
        System.out.println((condition ? "ok   " : "FAIL ") + name);
        if (!condition) failures.add(name);
    }

    /** The message of the java.lang.Exception the call raised, or null when it raised none. */
    private static String exceptionOf(String identifier) {
        try {
            WinReqscanUtil.isPrerequisiteInstalled(identifier);
            return null;
        } catch (Exception e) {
            check("exception of '" + abbreviate(identifier) + "' is java.lang.Exception",
                  e.getClass() == Exception.class);
            return e.getMessage();
        }
    }

    private static String abbreviate(String text) {
        return text == null ? "null" : text.length() > 20 ? text.substring(0, 20) + "..." : text;
    }

    public static void main(String[] args) throws Exception {
        String present = args[0];
        String absent = args[1];
        check("present '" + present + "' answers true", WinReqscanUtil.isPrerequisiteInstalled(present));
        check("absent '" + absent + "' answers false", !WinReqscanUtil.isPrerequisiteInstalled(absent));

        String unknown = exceptionOf("nosuchthing");
        check("unknown identifier raises the library's text, got: " + unknown,
              ("nosuchthing" + UNKNOWN_TEXT).equals(unknown));

        String huge = "x".repeat(100000);
        String cut = exceptionOf(huge);
        check("a message of an identifier of 100,000 characters is cut to 1023 characters",
              cut != null && cut.equals("x".repeat(1023)));

        String none = exceptionOf(null);
        check("a null identifier counts as the empty one, got: " + none, UNKNOWN_TEXT.equals(none));

        // The characters of every string were handed back: many calls run in a bounded VM.
        for (int i = 0; i < 2000; ++i) WinReqscanUtil.isPrerequisiteInstalled(present);
        check("repeated calls keep answering", WinReqscanUtil.isPrerequisiteInstalled(present));

        if (!failures.isEmpty()) {
            System.out.println(failures.size() + " case(s) failed");
            System.exit(1);
        }
    }
}
