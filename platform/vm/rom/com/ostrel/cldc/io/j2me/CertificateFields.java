package com.ostrel.cldc.io.j2me;

import javax.microedition.pki.Certificate;

/** What a server certificate tells, as the https and secure-socket certificates fill it in. */
public abstract class CertificateFields implements Certificate {
    protected String subject;
    protected String issuer;
    protected String type;
    protected String version;
    protected String sigAlgName;
    protected long notBefore;
    protected long notAfter;
    protected String serialNumber;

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
}
