package com.mivrel.media.core;

/** The media layer's MediaProfile natives. */
public final class MediaProfile {
    private MediaProfile() {
    }

    public static native int nativeHasHandler(int typeCode);
}
