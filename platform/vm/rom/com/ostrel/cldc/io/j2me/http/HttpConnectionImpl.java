package com.ostrel.cldc.io.j2me.http;

import com.ostrel.cldc.io.ConnectionProtocol;
import java.io.IOException;
import javax.microedition.io.Connection;

/** The http scheme: an HttpConnection once the suite may use the network. */
public class HttpConnectionImpl implements ConnectionProtocol {
    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        return HttpNativeConnection.open("http", target, mode, false);
    }
}
