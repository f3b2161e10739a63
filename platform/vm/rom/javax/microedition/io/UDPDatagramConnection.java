package javax.microedition.io;

import java.io.IOException;

/** A datagram connection over UDP, which knows the address and port it is bound to. */
public interface UDPDatagramConnection extends DatagramConnection {
    String getLocalAddress() throws IOException;

    int getLocalPort() throws IOException;
}
