package com.ostrel.cldc.io.j2me;

import javax.microedition.io.SecurityInfo;
import javax.microedition.pki.Certificate;

/** The security information of an https connection, read from its HTTP handle. */
public final class SecurityInfoImpl implements SecurityInfo {
    private final String protocolVersion;
    private final String protocolName;
    private final String cipherSuite;
    private final Certificate certificate;

    /** Read at once, while the connection is open. */
    public SecurityInfoImpl(int h) {
        protocolVersion = nativeGetProtocolVersion(h);
        protocolName = nativeGetProtocolName(h);
        cipherSuite = nativeGetCipherSuite(h);
        certificate = ServerCertificate.read(h);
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

    private static native String nativeGetProtocolVersion(int h);

    private static native String nativeGetProtocolName(int h);

    private static native String nativeGetCipherSuite(int h);
}
