package com.ostrel.cldc.io.j2me.http;

import com.ostrel.cldc.io.j2me.SecurityInfoImpl;
import java.io.IOException;
import javax.microedition.io.HttpsConnection;
import javax.microedition.io.SecurityInfo;

/** An https connection: its security information is read once the request has gone. */
final class HttpsNativeConnection extends HttpNativeConnection implements HttpsConnection {
    private SecurityInfo info;

    HttpsNativeConnection(String url, int mode) {
        super(url, mode);
    }

    public synchronized SecurityInfo getSecurityInfo() throws IOException {
        connect();
        if (info == null) {
            info = new SecurityInfoImpl(handle());
        }
        return info;
    }

    protected void connected() {
        info = new SecurityInfoImpl(handle());
    }
}
