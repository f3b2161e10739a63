package com.mivrel.media.core;

/**
 * One player of the media layer: its type code and the id its handler's create gave. The
 * player lives until destroy or the finalizer, which removes it from the run's active list
 * and destroys it.
 */
public final class MediaControl {
    int mediaType;
    int playerID;

    static {
        nativeInitialize();
    }

    public MediaControl(int mediaType, int playerID) {
        this.mediaType = mediaType;
        this.playerID = playerID;
    }

    public int getPlayerID() {
        return playerID;
    }

    /** Destroys the player now; the finalizer then has nothing left to do. */
    public void destroy() {
        finalize();
    }

    protected native void finalize();

    public static native void nativeInitialize();

    public static native int nativeCreatePlayer(int mediaType, int handler);

    /**
     * The player keeps the array's address: pin it with MediaBuffer.nativeLockData first, for
     * as long as the player holds the data.
     */
    public static native int nativeSet(int handler, int player, byte[] data, int mode);

    public static native int nativeLoad(int handler, int player);

    public static native int nativeStart(int handler, int player, int loopCount);

    public static native int nativeStop(int handler, int player);

    public static native int nativePause(int handler, int player);

    public static native int nativeRestart(int handler, int player);

    public static native int nativeUnload(int handler, int player);

    public static native int nativeGetState(int handler, int player);

    public static native int nativeGetIncludedContents(int handler, int player);

    public static native int nativeSetTime(int handler, int player, long time);

    public static native long nativeGetTime(int handler, int player);

    public static native String nativeGetControlName(int code, int handler);

    public static native int nativeGetUserControlCount(int handler);

    public static native String nativeGetUserControlName(int index, int handler, int[] out);

    public static native void nativeFirePendingCallback(boolean first);

    public static native void nativeStopTones(int code);

    public static native int nativePostEvent(int player, int value);
}
