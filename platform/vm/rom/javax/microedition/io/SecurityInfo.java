package javax.microedition.io;

import javax.microedition.pki.Certificate;

/** What a secure connection was set up with: protocol, cipher suite, server certificate. */
public interface SecurityInfo {
    Certificate getServerCertificate();

    String getProtocolVersion();

    String getProtocolName();

    String getCipherSuite();
}
