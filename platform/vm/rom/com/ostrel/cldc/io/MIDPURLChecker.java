package com.ostrel.cldc.io;

import com.mivrel.io.URLChecker;

/** The URL checker of MIDP suites: a URL the native check refuses may not be opened. */
public class MIDPURLChecker extends URLChecker {
    public boolean check(String url) {
        return !isRestricted(url);
    }

    private static native boolean isRestricted(String url);
}
