package com.ostrel.cldc.io.j2me.udp;

import com.ostrel.cldc.io.ConnectionProtocol;
import com.ostrel.cldc.io.j2me.ConnectionEvents;
import java.io.IOException;
import javax.microedition.io.Connection;
import javax.microedition.io.Datagram;
import javax.microedition.io.UDPDatagramConnection;

/**
 * A datagram connection on the port's UDP socket: "//host:port" sends to one peer by default and
 * binds any local port, "//:port" binds that port, "//:" any. Every operation starts at the port
 * and waits for its datagram event {4, port handle, code, values}.
 */
public class UDPConnectionImpl implements UDPDatagramConnection, ConnectionProtocol {
    private static final int TYPE = 4;
    private static final int BOUND = 0;
    private static final int SENT = 1;
    private static final int RECEIVED = 2;
    private static final int CLOSED = 3;
    // A receive takes the whole datagram, whatever its size, and gives what fits.
    private static final int RECEIVE_BYTES = 65535;

    private ConnectionEvents events;
    // Guards the record against a close between the test for it and a native's use of it.
    private final Object stateLock = new Object();
    private final Object sendLock = new Object();
    private final Object receiveLock = new Object();
    private String defaultAddress;
    private byte[] hostBytes;
    private byte[] received;
    private final byte[] senderAddress = new byte[64];
    private int h;
    private int portHandle;
    private boolean closed;

    /** The protocol of "datagram:", as Connector makes it; open gives the connections. */
    public UDPConnectionImpl() {
    }

    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        UDPConnectionImpl connection = new UDPConnectionImpl();
        connection.connect(target);
        return connection;
    }

    private void connect(String target) throws IOException {
        if (!target.startsWith("//")) {
            throw new IllegalArgumentException("bad datagram connection: datagram:" + target);
        }
        String rest = target.substring(2);
        int colon = rest.lastIndexOf(':');
        String host = colon < 0 ? rest : rest.substring(0, colon);
        String portText = colon < 0 ? "" : rest.substring(colon + 1);
        int port = -1;
        if (portText.length() > 0) {
            port = DatagramImpl.portOf(":" + portText);
            if (port < 0) {
                throw new IllegalArgumentException("bad datagram port: " + portText);
            }
        }
        if (host.length() > 0 && port < 0) {
            throw new IllegalArgumentException("no port for the datagram peer " + host);
        }
        events = ConnectionEvents.get();
        if (host.length() > 0) {
            defaultAddress = "datagram://" + host + ":" + port;
            hostBytes = host.getBytes();
            h = nativeOpen(hostBytes, -1);
        } else {
            defaultAddress = null;
            h = nativeOpen(null, port);
        }
        if (h == 0) {
            hostBytes = null; // not pinned
            throw new IOException("cannot open datagram:" + target);
        }
        portHandle = nativeGetHandle(h);
        int started = nativeStart(h);
        int bound = started == 0 ? events.await(TYPE, portHandle, BOUND)[3] : started;
        if (bound != 0) {
            close();
            throw new IOException("cannot bind datagram:" + target + " (" + bound + ")");
        }
    }

    private void checkOpen() throws IOException {
        if (closed) {
            throw new IOException("the datagram connection is closed");
        }
    }

    public int getMaximumLength() throws IOException {
        synchronized (stateLock) {
            checkOpen();
            return nativeGetMaximumLength(h);
        }
    }

    public int getNominalLength() throws IOException {
        synchronized (stateLock) {
            checkOpen();
            return nativeGetNominalLength(h);
        }
    }

    public String getLocalAddress() throws IOException {
        byte[] text = new byte[16];
        int n;
        synchronized (stateLock) {
            checkOpen();
            n = nativeGetLocalAddress(h, text);
        }
        if (n < 0) {
            throw new IOException("no local address (" + n + ")");
        }
        return new String(text, 0, n);
    }

    public int getLocalPort() throws IOException {
        int port;
        synchronized (stateLock) {
            checkOpen();
            port = nativeGetLocalPort(h);
        }
        if (port < 0) {
            throw new IOException("no local port (" + port + ")");
        }
        return port;
    }

    public void send(Datagram dgram) throws IOException {
        String addr = dgram.getAddress();
        if (addr == null) {
            addr = defaultAddress;
        }
        if (addr == null) {
            throw new IOException("the datagram has no address");
        }
        String host = DatagramImpl.hostOf(addr);
        int port = DatagramImpl.portOf(addr);
        if (host == null || port < 0) {
            throw new IllegalArgumentException("bad datagram address: " + addr);
        }
        byte[] peer = host.getBytes();
        byte[] data = dgram.getData();
        synchronized (sendLock) {
            int r;
            synchronized (stateLock) {
                checkOpen();
                r = nativeSend(h, peer, port, data, dgram.getOffset(), dgram.getLength());
            }
            if (r != 0) {
                throw new IOException("send failed (" + r + ")");
            }
            int sent = events.await(TYPE, portHandle, SENT)[3];
            unlockBuffer(data);
            unlockBuffer(peer);
            if (sent != 0) {
                throw new IOException("send failed (" + sent + ")");
            }
        }
    }

    public void receive(Datagram dgram) throws IOException {
        synchronized (receiveLock) {
            if (received == null) {
                received = new byte[RECEIVE_BYTES];
            }
            int r;
            synchronized (stateLock) {
                checkOpen();
                r = nativeReceive(h, senderAddress, received, 0, received.length);
            }
            if (r != 0) {
                throw new IOException("receive failed (" + r + ")");
            }
            int[] event = events.await(TYPE, portHandle, RECEIVED);
            unlockBuffer(received);
            unlockBuffer(senderAddress);
            int n = event[3];
            if (n < 0) {
                throw new IOException(closed ? "the datagram connection is closed"
                                             : "receive failed (" + n + ")");
            }
            byte[] into = dgram.getData();
            int at = dgram.getOffset();
            int kept = Math.min(n, into.length - at);
            System.arraycopy(received, 0, into, at, kept);
            dgram.setLength(kept);
            int addressLength = Math.max(0, Math.min(event[4], senderAddress.length));
            String sender = "datagram://" + new String(senderAddress, 0, addressLength) + ":"
                + event[5];
            if (dgram instanceof DatagramImpl) {
                ((DatagramImpl) dgram).setReceivedAddress(sender);
                ((DatagramImpl) dgram).rewind();
            } else {
                dgram.setAddress(sender);
            }
        }
    }

    public Datagram newDatagram(int size) throws IOException {
        return newDatagram(new byte[checkSize(size)], size);
    }

    public Datagram newDatagram(int size, String addr) throws IOException {
        return newDatagram(new byte[checkSize(size)], size, addr);
    }

    public Datagram newDatagram(byte[] buf, int size) throws IOException {
        checkOpen();
        DatagramImpl dgram = new DatagramImpl(buf, size);
        if (defaultAddress != null) {
            dgram.setReceivedAddress(defaultAddress);
        }
        return dgram;
    }

    public Datagram newDatagram(byte[] buf, int size, String addr) throws IOException {
        checkOpen();
        DatagramImpl dgram = new DatagramImpl(buf, size);
        dgram.setAddress(addr);
        return dgram;
    }

    private int checkSize(int size) throws IOException {
        if (size < 0 || size > getMaximumLength()) {
            throw new IllegalArgumentException("bad datagram size: " + size);
        }
        return size;
    }

    public void close() throws IOException {
        int r;
        synchronized (stateLock) {
            if (closed) {
                return;
            }
            closed = true;
            r = nativeClose(h);
        }
        if (r == 0) {
            events.await(TYPE, portHandle, CLOSED);
        }
        // A receive under way takes its own end (-30000) itself.
        events.drop(TYPE, portHandle, RECEIVED);
        if (hostBytes != null) {
            unlockBuffer(hostBytes);
            hostBytes = null;
        }
    }

    private static native int nativeOpen(byte[] host, int port);

    private static native int nativeStart(int h);

    private static native int nativeSend(
        int h, byte[] address, int port, byte[] data, int offset, int length);

    private static native int nativeReceive(
        int h, byte[] addressBuffer, byte[] data, int offset, int length);

    private static native int nativeClose(int h);

    private static native int nativeGetLocalAddress(int h, byte[] buffer);

    private static native int nativeGetLocalPort(int h);

    private static native int nativeGetNominalLength(int h);

    private static native int nativeGetMaximumLength(int h);

    static native int nativeGetMaxCount();

    private static native int nativeGetHandle(int h);

    private static native void unlockBuffer(byte[] buffer);
}
