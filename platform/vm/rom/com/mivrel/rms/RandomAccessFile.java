package com.mivrel.rms;

import java.io.IOException;

/**
 * One record-store file of the running suite, read and written at a position. Only the store's
 * own manager uses it: the class and its members are not visible outside the package.
 */
final class RandomAccessFile {
    static final byte READ = 0;
    static final byte CREATE = 1;
    static final byte READ_WRITE = 2;

    private int handle;

    private RandomAccessFile(int handle) {
        this.handle = handle;
    }

    /** The file, or null when it cannot be opened (absent for READ and READ_WRITE). */
    static RandomAccessFile open(String name, byte mode) {
        int handle = nativeOpen(name, mode);
        return handle == -1 ? null : new RandomAccessFile(handle);
    }

    /**
     * The record-store log of another suite, for reading only, or null when the suite or its
     * log does not exist. Nothing can be written through it.
     */
    static RandomAccessFile openShared(String vendor, String suite) {
        int handle = nativeOpenShared(vendor, suite);
        return handle == -1 ? null : new RandomAccessFile(handle);
    }

    /** False when what the file held in memory could not be written to the device. */
    boolean close() {
        if (handle == -1) {
            return true;
        }
        int closing = handle;
        handle = -1;
        return nativeClose(closing) == 0;
    }

    /** Writes what the file holds in memory to the device; false when that failed. */
    boolean flush() throws IOException {
        return nativeFlush(check()) == 0;
    }

    /** Removes a closed file, inside the commit bracket; false when it could not be removed. */
    static boolean remove(String name) {
        return nativeRemove(name) == 0;
    }

    /** Renames a closed file to a name no file has, inside the commit bracket. */
    static boolean rename(String from, String to) {
        return nativeRename(from, to) == 0;
    }

    /** The bytes read, 0 at the end; IOException on failure. */
    int read(byte[] buffer, int offset, int length) throws IOException {
        int count = nativeRead(check(), buffer, offset, length);
        if (count < 0) {
            throw new IOException("read");
        }
        return count;
    }

    /** False when the suite's quota leaves no room; IOException outside the commit bracket. */
    boolean write(byte[] buffer, int offset, int length) throws IOException {
        int result = nativeWrite(check(), buffer, offset, length);
        if (result == -2) {
            throw new IOException("write outside the commit bracket");
        }
        return result >= 0;
    }

    int seek(int position) throws IOException {
        int at = nativeSeek(check(), position, (byte) 0);
        if (at < 0) {
            throw new IOException("seek");
        }
        return at;
    }

    int length() throws IOException {
        int length = nativeLength(check());
        if (length < 0) {
            throw new IOException("length");
        }
        return length;
    }

    void truncate(int size) throws IOException {
        if (nativeTruncate(check(), size) != 0) {
            throw new IOException("truncate");
        }
    }

    static int cacheUnit() {
        return nativeGetCacheUnit();
    }

    private int check() throws IOException {
        if (handle == -1) {
            throw new IOException("closed");
        }
        return handle;
    }

    private static native int nativeOpen(String name, byte mode);

    private static native int nativeOpenShared(String vendor, String suite);

    // 0 appended, -1 refused, -2 no room in the owner's allowance, -3 the write failed.
    static native int nativeAppendShared(String vendor, String suite, byte[] entry, int offset,
            int length, int at);

    private static native byte nativeClose(int handle);

    private static native byte nativeFlush(int handle);

    private static native byte nativeRemove(String name);

    private static native byte nativeRename(String from, String to);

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
