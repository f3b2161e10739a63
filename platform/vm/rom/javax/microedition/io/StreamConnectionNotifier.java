package javax.microedition.io;

import java.io.IOException;

/** A connection that waits for others to connect to it. */
public interface StreamConnectionNotifier extends Connection {
    /** Waits for a connection and returns it, open. */
    StreamConnection acceptAndOpen() throws IOException;
}
