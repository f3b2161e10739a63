package com.ostrel.cldc.io.j2me.securesocket;

import java.io.IOException;
import javax.microedition.io.SecurityInfo;
import javax.microedition.pki.Certificate;

/** The security information of a secure socket, read once it is connected. */
final class SecurityInfoImpl implements SecurityInfo {
    private final String protocolName;
    private final String protocolVersion;
    private final String cipherSuite;
    private final Certificate certificate;

    SecurityInfoImpl(int h) throws IOException {
        boolean tls = nativeGetProtocol(h) == 1;
        protocolName = tls ? "TLS" : "SSL";
        protocolVersion = tls ? "3.1" : "3.0";
        cipherSuite = nativeGetCipherSuite(h);
        certificate = new ServerCertificate(h);
    }

    public Certificate getServerCertificate() {
        return certificate;
    }

    public String getProtocolVersion() {
        return protocolVersion;
    }

    public String getProtocolName() {
        return protocolName;
    }

    public String getCipherSuite() {
        return cipherSuite;
    }

    private static native int nativeGetProtocol(int h) throws IOException;

    private static native String nativeGetCipherSuite(int h) throws IOException;
}
