package net;

import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.HttpsConnection;
import javax.microedition.io.SecureConnection;
import javax.microedition.io.SecurityInfo;
import javax.microedition.pki.Certificate;
import javax.microedition.pki.CertificateException;

/**
 * An ssl:// request and an https GET against openssl s_server, with their security information,
 * and an ssl:// server whose certificate has expired.
 */
public class SecureProbe extends Probe {
    protected void probe() throws Exception {
        String address = "localhost:" + port("Net-Tls");
        SecureConnection s = (SecureConnection) Connector.open("ssl://" + address);
        print("ssl", s.getSecurityInfo());
        OutputStream out = s.openOutputStream();
        out.write("GET / HTTP/1.0\r\n\r\n".getBytes());
        out.flush();
        InputStream in = s.openInputStream();
        String answer = new String(readAll(in));
        System.out.println("ssl answer " + answer.substring(0, answer.indexOf('\r')));
        in.close();
        out.close();
        s.close();

        try {
            Connector.open("ssl://localhost:" + port("Net-Expired"));
            System.out.println("expired opened");
        } catch (CertificateException e) {
            System.out.println("expired refused " + e.getReason());
        }

        HttpsConnection h = (HttpsConnection) Connector.open("https://" + address + "/");
        System.out.println("https " + h.getResponseCode() + " port " + h.getPort());
        print("https", h.getSecurityInfo());
        h.close();
    }

    private static void print(String name, SecurityInfo info) {
        System.out.println(name + " protocol " + info.getProtocolName() + " "
            + info.getProtocolVersion() + " cipher " + (info.getCipherSuite() != null));
        Certificate c = info.getServerCertificate();
        if (c == null) {
            System.out.println(name + " no certificate");
            return;
        }
        System.out.println(name + " subject " + c.getSubject());
        System.out.println(name + " issuer " + c.getIssuer());
        System.out.println(name + " serial " + c.getSerialNumber());
        System.out.println(name + " type " + c.getType() + " version " + c.getVersion()
            + " algorithm " + c.getSigAlgName());
        System.out.println(name + " valid " + c.getNotBefore() / 1000 + " " + c.getNotAfter() / 1000);
    }
}
