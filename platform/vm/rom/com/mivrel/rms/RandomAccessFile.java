package com.mivrel.rms;

import java.io.IOException;

/** One record-store file of the running suite, read and written at a position. */
public final class RandomAccessFile {
    public static final byte READ = 0;
    public static final byte CREATE = 1;
    public static final byte READ_WRITE = 2;

    private int handle;

    private RandomAccessFile(int handle) {
        this.handle = handle;
    }

    /** The file, or null when it cannot be opened (absent for READ and READ_WRITE). */
    public static RandomAccessFile open(String name, byte mode) {
        int handle = nativeOpen(name, mode);
        return handle == -1 ? null : new RandomAccessFile(handle);
    }

    public void close() {
        if (handle != -1) {
            nativeClose(handle);
            handle = -1;
        }
    }

    /** The bytes read, 0 at the end; IOException on failure. */
    public int read(byte[] buffer, int offset, int length) throws IOException {
        int count = nativeRead(check(), buffer, offset, length);
        if (count < 0) {
            throw new IOException("read");
        }
        return count;
    }

    /** False when the suite's quota leaves no room; IOException outside the commit bracket. */
    public boolean write(byte[] buffer, int offset, int length) throws IOException {
        int result = nativeWrite(check(), buffer, offset, length);
        if (result == -2) {
            throw new IOException("write outside the commit bracket");
        }
        return result >= 0;
    }

    public int seek(int position) throws IOException {
        int at = nativeSeek(check(), position, (byte) 0);
        if (at < 0) {
            throw new IOException("seek");
        }
        return at;
    }

    public int length() throws IOException {
        int length = nativeLength(check());
        if (length < 0) {
            throw new IOException("length");
        }
        return length;
    }

    public void truncate(int size) throws IOException {
        if (nativeTruncate(check(), size) != 0) {
            throw new IOException("truncate");
        }
    }

    public static int cacheUnit() {
        return nativeGetCacheUnit();
    }

    private int check() throws IOException {
        if (handle == -1) {
            throw new IOException("closed");
        }
        return handle;
    }

    private static native int nativeOpen(String name, byte mode);

    private static native byte nativeClose(int handle);

    private static native int nativeRead(int handle, byte[] buffer, int offset, int length);

    private static native int nativeWrite(int handle, byte[] buffer, int offset, int length);

    private static native int nativeSeek(int handle, int position, byte origin);

    private static native int nativeLength(int handle);

    private static native byte nativeTruncate(int handle, int size);

    static native int nativeReserve(int handle, int bytes);

    static native void nativeUnreserve(int handle, int bytes);

    private static native int nativeGetCacheUnit();

    static native int nativeGetWriteBackUnit();

    static native boolean nativeIsMapped();

    static native boolean nativeIsShared();

    static native int nativeGetMappedSize();
}
