package com.ostrel.cldc.io.j2me.securesocket;

import com.ostrel.cldc.io.j2me.CertificateFields;
import com.ostrel.cldc.io.j2me.ValidityDate;
import java.io.IOException;

/** The server certificate of a secure socket, read at once while the socket is open. */
final class ServerCertificate extends CertificateFields {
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

    private static native String nativeGetType(int h) throws IOException;

    private static native String nativeGetSubject(int h) throws IOException;

    private static native String nativeGetIssuer(int h) throws IOException;

    private static native String nativeGetSigAlgName(int h) throws IOException;

    private static native String nativeGetSerialNumber(int h) throws IOException;

    private static native String nativeGetNotBefore(int h) throws IOException;

    private static native String nativeGetNotAfter(int h) throws IOException;

    private static native int nativeGetVersion(int h) throws IOException;
}
