package com.ostrel.cldc.io.j2me.socket;

import com.ostrel.cldc.io.ConnectionProtocol;
import com.ostrel.cldc.io.j2me.ConnectionPermission;
import com.ostrel.cldc.io.j2me.SocketAddress;
import java.io.IOException;
import javax.microedition.io.Connection;

/** The socket scheme: a connected SocketConnection once the suite may use the network. */
public class SocketConnectionFactory implements ConnectionProtocol {
    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        SocketAddress address = SocketAddress.parse("socket", target);
        ConnectionPermission.check("javax.microedition.io.Connector.socket", "socket:" + target);
        return SocketConnectionImpl.open(address, mode);
    }
}
