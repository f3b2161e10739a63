package com.ostrel.cldc.io.j2me.http;

import com.ostrel.cldc.io.ConnectionProtocol;
import java.io.IOException;
import javax.microedition.io.Connection;

/** The https scheme: an HttpsConnection once the suite may use the network securely. */
public class HttpsConnectionImpl implements ConnectionProtocol {
    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        return HttpNativeConnection.open("https", target, mode, true);
    }
}
