package com.ostrel.cldc.io;

import java.io.OutputStream;

/** The bytes of System.out and System.err, handed to the core's standard-output hook. */
public final class ConsoleOutputStream extends OutputStream {
    public ConsoleOutputStream() {
    }

    public native void write(int b);

    public native void write(byte[] b, int off, int len);
}
