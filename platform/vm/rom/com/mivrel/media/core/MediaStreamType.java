package com.mivrel.media.core;

/** The media layer's MediaStreamType natives. */
public final class MediaStreamType {
    private MediaStreamType() {
    }

    public static native int nativeGetCount();
    public static native int nativeGetHandler(int index);
    public static native String nativeGetScheme(int streamHandler);
}
