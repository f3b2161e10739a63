package javax.microedition.io;

import java.io.IOException;

/** An HTTP connection over a secure channel, whose security information it tells. */
public interface HttpsConnection extends HttpConnection {
    SecurityInfo getSecurityInfo() throws IOException;

    int getPort();
}
