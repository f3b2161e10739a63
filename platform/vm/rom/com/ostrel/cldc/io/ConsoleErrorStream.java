package com.ostrel.cldc.io;

import java.io.OutputStream;

/** The bytes of System.err, handed to the core's standard-output hook in its error mode. */
public final class ConsoleErrorStream extends OutputStream {
    public ConsoleErrorStream() {
    }

    public native void write(int b);

    public native void write(byte[] b, int off, int len);
}
