package com.mivrel.midlet;

/** The running suite's descriptor attributes (its JAD over its manifest). */
public final class AppProperties {
    private AppProperties() {
    }

    /** The attribute's value, null when absent. */
    public static native String getProperty(String key);
}
