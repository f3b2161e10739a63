package com.ostrel.cldc.io.j2me.securesocket;

import com.ostrel.cldc.io.ConnectionProtocol;
import com.ostrel.cldc.io.j2me.ConnectionPermission;
import com.ostrel.cldc.io.j2me.SocketAddress;
import com.ostrel.cldc.io.j2me.StreamSocket;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connection;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.SecureConnection;
import javax.microedition.io.SecurityInfo;
import javax.microedition.pki.CertificateException;

/**
 * A TCP connection over TLS through the secure-socket port; made with no arguments, the ssl
 * scheme's protocol, which opens a connected one once the suite may use the network securely.
 */
public final class SecureConnectionImpl extends StreamSocket
    implements SecureConnection, ConnectionProtocol {
    private SecurityInfo info;

    public SecureConnectionImpl() {
        super(3, 0, null);
    }

    private SecureConnectionImpl(int mode, String name) {
        super(3, mode, name);
    }

    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        SocketAddress address = SocketAddress.parse("ssl", target);
        ConnectionPermission.check("javax.microedition.io.Connector.ssl", "ssl:" + target);
        return open(address, mode);
    }

    private static SecureConnectionImpl open(SocketAddress address, int mode) throws IOException {
        String name = address.host + ":" + address.port;
        int record = nativeOpen(address.host.getBytes(), address.port);
        if (record == 0) {
            throw new ConnectionNotFoundException("cannot open a secure socket to " + name);
        }
        SecureConnectionImpl c = new SecureConnectionImpl(mode, name);
        c.connect(record);
        try {
            c.info = new SecurityInfoImpl(record);
        } catch (IOException e) {
            c.close();
            throw e;
        }
        return c;
    }

    // The certificate failures of the handshake
    protected IOException connectFailure(int code) {
        byte reason;
        switch (code) {
        case 103:
            reason = CertificateException.EXPIRED;
            break;
        case 106:
            reason = CertificateException.NOT_YET_VALID;
            break;
        case 107:
            reason = CertificateException.SITENAME_MISMATCH;
            break;
        case 108:
            reason = CertificateException.UNRECOGNIZED_ISSUER;
            break;
        default:
            return super.connectFailure(code);
        }
        return new CertificateException("the server's certificate was refused (" + code + ")",
            null, reason);
    }

    public SecurityInfo getSecurityInfo() throws IOException {
        if (info == null) {
            throw new IOException("Connection was closed.");
        }
        return info;
    }

    protected InputStream newInput() {
        return new SecureSocketInputStream(this);
    }

    protected OutputStream newOutput() {
        return new SecureSocketOutputStream(this);
    }

    protected int portHandle(int h) {
        return nativeGetHandle(h);
    }

    protected int portConnect(int h) {
        return nativeConnect(h);
    }

    protected int portSend(int h, byte[] b, int off, int len) {
        return SecureSocketOutputStream.nativeWrite(h, b, off, len);
    }

    protected int portReceive(int h, byte[] b, int off, int len) {
        return SecureSocketInputStream.nativeRead(h, b, off, len);
    }

    protected int portAvailable(int h) {
        return SecureSocketInputStream.nativeAvailable(h);
    }

    protected int portClose(int h) {
        return nativeClose(h);
    }

    // The secure port takes the port's option numbers
    protected int portSetOption(int h, int option, int value) {
        return nativeSetOption(h, PORT_OPTIONS[option], value);
    }

    protected int portGetOption(int h, int option) {
        return nativeGetOption(h, PORT_OPTIONS[option]);
    }

    private static final int[] PORT_OPTIONS = { 1, 3, 2, 4, 5 };

    protected int portAddress(int h, byte[] buffer, boolean local) {
        return local ? nativeGetLocalAddress(h, buffer) : nativeGetAddress(h, buffer);
    }

    protected int portNumber(int h, boolean local) {
        return local ? nativeGetLocalPort(h) : nativeGetPort(h);
    }

    protected void pin(byte[] buffer) {
        lockBuffer(buffer);
    }

    protected void unpin(byte[] buffer) {
        unlockBuffer(buffer);
    }

    static native int nativeGetMaxCount();

    private static native int nativeGetHandle(int h);

    private static native int nativeOpen(byte[] host, int port);

    private static native int nativeConnect(int h);

    static native int nativeShutdown(int h, int how);

    private static native int nativeClose(int h);

    private static native int nativeSetOption(int h, int option, int value);

    private static native int nativeGetOption(int h, int option);

    private static native int nativeGetAddress(int h, byte[] buffer);

    private static native int nativeGetPort(int h);

    private static native int nativeGetLocalAddress(int h, byte[] buffer);

    private static native int nativeGetLocalPort(int h);

    private static native void lockBuffer(byte[] buffer);

    private static native void unlockBuffer(byte[] buffer);
}
