package com.mivrel.io;

/** The class the VM names to check connection URLs, made once. */
public abstract class URLChecker {
    private static URLChecker checker;

    /** True when the URL may be opened. */
    public abstract boolean check(String url);

    public static synchronized URLChecker getChecker() {
        if (checker == null) {
            String name = nativeGetCheckerClassName();
            if (name == null) {
                return null;
            }
            try {
                checker = (URLChecker) Class.forName(name).newInstance();
            } catch (Exception e) {
                return null;
            }
        }
        return checker;
    }

    private static native String nativeGetCheckerClassName();
}
