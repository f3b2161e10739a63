package javax.microedition.io;

import java.io.IOException;

/** A TCP connection over TLS or SSL, whose security information it tells. */
public interface SecureConnection extends SocketConnection {
    SecurityInfo getSecurityInfo() throws IOException;
}
