package com.mivrel.media.core;

/** A stream of the media layer opened on a locator through a stream handler. */
public class MediaStream extends MediaBuffer {
    int streamID;
    /** The stream handler's id. */
    int streamControlID;

    static {
        nativeInitialize();
    }

    public MediaStream(int streamHandler, int streamID) {
        super(0, null);
        this.streamControlID = streamHandler;
        this.streamID = streamID;
    }

    public final int getStreamID() {
        return streamID;
    }

    protected native void finalize();

    public static native void nativeInitialize();

    public static native int nativeCreate(int streamHandler, String locator);

    public static native String nativeGetPermission(int streamId, int streamHandler);

    public static native String nativeGetContentType(int streamId, int streamHandler);

    public static native int nativeDelete(int streamId, int streamHandler);

    public static native int nativeCheckOpen(int handler, int a, int b);

    public static native int nativeStreamControl1(int handler, int a);

    public static native int nativeCall2(int table, int a);
}
