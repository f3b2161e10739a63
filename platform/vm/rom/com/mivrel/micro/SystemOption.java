package com.mivrel.micro;

/** The VM's options: the port's value of a key, else the VM's default, else null. */
public final class SystemOption {
    private SystemOption() {
    }

    public static String getOption(String key) {
        if (key == null) {
            throw new NullPointerException();
        }
        return nativeGetOption(key);
    }

    private static native String nativeGetOption(String key);
}
