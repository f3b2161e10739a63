package com.ostrel.cldc.io.j2me;

import java.io.IOException;
import javax.microedition.pki.Certificate;

/** The server certificate of an https connection, read from its HTTP handle at once. */
public final class ServerCertificate extends CertificateFields {
    private ServerCertificate() {
    }

    /** Null when the connection has no certificate to tell. */
    static Certificate read(int h) {
        ServerCertificate c = new ServerCertificate();
        try {
            c.serialNumber = nativeGetSerialNumber(h);
        } catch (IOException e) {
            return null;
        }
        c.subject = nativeGetSubject(h);
        c.issuer = nativeGetIssuer(h);
        c.type = nativeGetType(h);
        c.sigAlgName = nativeGetSigAlgName(h);
        int v = nativeGetVersion(h);
        c.version = v < 0 ? null : String.valueOf(v);
        ValidityDate date = new ValidityDate();
        if (c.nativeGetNotBefore(h, date) > 0) {
            c.notBefore = ValidityDate.parse(date.text());
        }
        date = new ValidityDate();
        if (c.nativeGetNotAfter(h, date) > 0) {
            c.notAfter = ValidityDate.parse(date.text());
        }
        return c;
    }

    private static native int nativeGetVersion(int h);

    private native int nativeGetNotBefore(int h, ValidityDate date);

    private native int nativeGetNotAfter(int h, ValidityDate date);

    private static native String nativeGetSerialNumber(int h) throws IOException;

    private static native String nativeGetSubject(int h);

    private static native String nativeGetIssuer(int h);

    private static native String nativeGetSigAlgName(int h);

    private static native String nativeGetType(int h);
}
