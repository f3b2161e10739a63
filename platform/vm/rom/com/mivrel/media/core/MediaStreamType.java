package com.mivrel.media.core;

/** The media layer's MediaStreamType natives. */
public final class MediaStreamType {
    // The stream handlers' ids are the table registry's, which the media layer's start fills:
    // a locator may be the first media a MIDlet asks for.
    static {
        MediaType.nativeInitialize();
    }

    private MediaStreamType() {
    }

    public static native int nativeGetCount();
    public static native int nativeGetHandler(int index);
    public static native String nativeGetScheme(int streamHandler);
}
