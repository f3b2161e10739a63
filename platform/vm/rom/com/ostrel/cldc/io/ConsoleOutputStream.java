package com.ostrel.cldc.io;

import java.io.OutputStream;

/**
 * The bytes of System.out and System.err, handed to the core's standard-output hook; those of
 * System.err in the hook's error mode (stderr in the tools, the one console on the handset).
 */
public final class ConsoleOutputStream extends OutputStream {
    private final boolean error;

    public ConsoleOutputStream() {
        this(false);
    }

    public ConsoleOutputStream(boolean error) {
        this.error = error;
    }

    public void write(int b) {
        write0(b, error);
    }

    public void write(byte[] b, int off, int len) {
        if (b == null) {
            throw new NullPointerException();
        }
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new IndexOutOfBoundsException();
        }
        write0(b, off, len, error);
    }

    private static native void write0(int b, boolean error);

    private static native void write0(byte[] b, int off, int len, boolean error);
}
