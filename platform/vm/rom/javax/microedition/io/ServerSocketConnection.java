package javax.microedition.io;

import java.io.IOException;

/** A TCP server socket that hands out a SocketConnection per accepted client. */
public interface ServerSocketConnection extends StreamConnectionNotifier {
    String getLocalAddress() throws IOException;

    int getLocalPort() throws IOException;
}
