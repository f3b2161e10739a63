package com.mivrel.media.core;

/** The media layer's MediaToneSeqController natives. */
public final class MediaToneSeqController {
    private MediaToneSeqController() {
    }

    public static native int nativePlayTone(int note, int duration, int volume);
}
