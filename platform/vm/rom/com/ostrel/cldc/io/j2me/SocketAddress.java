package com.ostrel.cldc.io.j2me;

import javax.microedition.io.ConnectionNotFoundException;

/** The "//host:port" of a socket or ssl connection name. */
public final class SocketAddress {
    public final String host;
    public final int port;

    private SocketAddress(String host, int port) {
        this.host = host;
        this.port = port;
    }

    /** A server name ("//:port") is refused: the port opens no listening sockets. */
    public static SocketAddress parse(String scheme, String target)
        throws ConnectionNotFoundException {
        if (!target.startsWith("//")) {
            throw new IllegalArgumentException("no host in " + scheme + ":" + target);
        }
        String rest = target.substring(2);
        int colon = rest.lastIndexOf(':');
        if (colon < 0) {
            throw new IllegalArgumentException("no port in " + scheme + ":" + target);
        }
        int port;
        try {
            port = Integer.parseInt(rest.substring(colon + 1));
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException("bad port in " + scheme + ":" + target);
        }
        if (colon == 0) {
            throw new ConnectionNotFoundException("no server sockets: " + scheme + ":" + target);
        }
        if (port <= 0 || port > 65535) {
            throw new IllegalArgumentException("bad port in " + scheme + ":" + target);
        }
        return new SocketAddress(rest.substring(0, colon), port);
    }
}
