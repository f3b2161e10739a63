package javax.microedition.io;

import java.io.IOException;

/** The most basic connection: one that can be closed. */
public interface Connection {
    /**
     * Closes the connection. Later operations on it, other than close, throw IOException;
     * streams already opened from it stay usable until they are closed themselves.
     */
    void close() throws IOException;
}
