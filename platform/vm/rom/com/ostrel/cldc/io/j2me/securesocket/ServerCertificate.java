package com.ostrel.cldc.io.j2me.securesocket;

import com.ostrel.cldc.io.j2me.ValidityDate;
import java.io.IOException;
import javax.microedition.pki.Certificate;

/** The server certificate of a secure socket, read at once while the socket is open. */
final class ServerCertificate implements Certificate {
    private final String subject;
    private final String issuer;
    private final String type;
    private final String version;
    private final String sigAlgName;
    private final long notBefore;
    private final long notAfter;
    private final String serialNumber;

    ServerCertificate(int h) throws IOException {
        type = nativeGetType(h);
        version = String.valueOf(nativeGetVersion(h));
        subject = nativeGetSubject(h);
        issuer = nativeGetIssuer(h);
        sigAlgName = nativeGetSigAlgName(h);
        serialNumber = nativeGetSerialNumber(h);
        notBefore = ValidityDate.parse(nativeGetNotBefore(h));
        notAfter = ValidityDate.parse(nativeGetNotAfter(h));
    }

    public String getSubject() {
        return subject;
    }

    public String getIssuer() {
        return issuer;
    }

    public String getType() {
        return type;
    }

    public String getVersion() {
        return version;
    }

    public String getSigAlgName() {
        return sigAlgName;
    }

    public long getNotBefore() {
        return notBefore;
    }

    public long getNotAfter() {
        return notAfter;
    }

    public String getSerialNumber() {
        return serialNumber;
    }

    private static native String nativeGetType(int h) throws IOException;

    private static native String nativeGetSubject(int h) throws IOException;

    private static native String nativeGetIssuer(int h) throws IOException;

    private static native String nativeGetSigAlgName(int h) throws IOException;

    private static native String nativeGetSerialNumber(int h) throws IOException;

    private static native String nativeGetNotBefore(int h) throws IOException;

    private static native String nativeGetNotAfter(int h) throws IOException;

    private static native int nativeGetVersion(int h) throws IOException;
}
