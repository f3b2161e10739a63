package com.mivrel.util;

import java.io.IOException;

/** A ring of ints written five at a time by a native and read one by one. */
public class IntRingBuffer {
    private int readIndex;
    private int writeIndex;
    private int dataCount;
    private int currentFill;
    private int[] buffer;

    static {
        nativeInitialize();
    }

    public IntRingBuffer(int size) {
        buffer = new int[size];
        currentFill = size;
    }

    public int available() {
        return dataCount;
    }

    public void write(int a, int b, int c, int d, int e) {
        nativeWriteEvent(this, a, b, c, d, e);
    }

    private static native void nativeInitialize();

    public static native void nativeWriteEvent(IntRingBuffer ring, int a, int b, int c, int d, int e);

    public native int read() throws IOException;
}
