package com.ostrel.cldc.wireless.messaging;

import com.ostrel.cldc.io.ConnectionProtocol;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.util.Date;
import javax.microedition.io.Connection;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

/**
 * An SMS connection on the messaging port: "sms://+number[:port]" (a client, which sends) or
 * "sms://:port" (a server, which also receives what the daemon keeps for the port). A send
 * waits for its sent or error event; a receive takes a waiting message or waits for the next
 * arrival event.
 */
public class SMSConnectionImpl implements MessageConnection, ConnectionProtocol {
    private static final int SENT = 1;
    private static final int ARRIVED = 3;
    private static final int SEND_FAILED = 4;
    private static final int NOT_PERMITTED = -1;
    private static final int NO_DATA = -6;
    private static final int TOO_MANY_SEGMENTS = -5;

    static {
        nativeInitialize();
    }

    private String url;
    private boolean server;
    private int handle;
    private final Object sendLock = new Object();
    private boolean closed;
    private int arrivals;
    private int sendResult;
    private MessageListener listener;

    /** The protocol of "sms:", as Connector makes it; open gives the connections. */
    public SMSConnectionImpl() {
    }

    public Connection open(String target, int mode, boolean timeouts) throws IOException {
        SMSConnectionImpl connection = new SMSConnectionImpl();
        connection.connect("sms:" + target);
        return connection;
    }

    private void connect(String url) throws IOException {
        if (!url.startsWith("sms://")) {
            throw new IllegalArgumentException("bad sms address: " + url);
        }
        this.url = url;
        WmaEventThread.ensureStarted();
        handle = nativeSmsOpen(url.getBytes());
        server = nativeSmsIsPermittedToReceive(handle);
        WmaEventThread.register(handle, this);
    }

    public Message newMessage(String type) {
        return newMessage(type, server ? null : url);
    }

    public Message newMessage(String type, String address) {
        if (TEXT_MESSAGE.equals(type)) {
            return new TextMessageImpl(address, null, null);
        }
        if (BINARY_MESSAGE.equals(type)) {
            return new BinaryMessageImpl(address, null, null);
        }
        throw new IllegalArgumentException("unknown message type: " + type);
    }

    public int numberOfSegments(Message msg) {
        if (msg == null) {
            throw new NullPointerException();
        }
        String address = msg.getAddress();
        byte[] addressBytes = address == null ? new byte[0] : address.getBytes();
        int n;
        synchronized (sendLock) {
            if (closed) {
                return 0;
            }
            if (msg instanceof TextMessage) {
                String text = ((TextMessage) msg).getPayloadText();
                n = address != null
                    ? nativeSmsNumberOfSegmentsByUrlTextMessage(addressBytes, addressBytes,
                        text == null ? "" : text)
                    : nativeSmsNumberOfSegmentsTextMessage(handle, addressBytes,
                        text == null ? "" : text);
            } else if (msg instanceof BinaryMessage) {
                byte[] data = ((BinaryMessage) msg).getPayloadData();
                n = address != null
                    ? nativeSmsNumberOfSegmentsByUrlBinaryMessage(addressBytes, addressBytes,
                        data == null ? new byte[0] : data)
                    : nativeSmsNumberOfSegmentsBinaryMessage(handle, addressBytes,
                        data == null ? new byte[0] : data);
            } else {
                return 0;
            }
        }
        return n > 0 ? n : 0;
    }

    public void send(Message msg) throws IOException, InterruptedIOException {
        if (msg == null) {
            throw new NullPointerException();
        }
        String address = msg.getAddress();
        if (address == null || !address.startsWith("sms://") || address.startsWith("sms://:")) {
            throw new IllegalArgumentException("no number to send to: " + address);
        }
        byte[] addressBytes = address.getBytes();
        int type;
        byte[] payload = null;
        String text = null;
        if (msg instanceof TextMessage) {
            type = QmtWmaMessage.TEXT;
            text = ((TextMessage) msg).getPayloadText();
            if (text == null) {
                text = "";
            }
        } else if (msg instanceof BinaryMessage) {
            type = QmtWmaMessage.BINARY;
            payload = ((BinaryMessage) msg).getPayloadData();
            if (payload == null) {
                throw new NullPointerException("no payload");
            }
        } else {
            throw new IllegalArgumentException("not a message of this connection");
        }
        synchronized (sendLock) {
            if (closed) {
                throw new IOException("the message connection is closed");
            }
            int textCopy = 0;
            if (text != null) {
                textCopy = nativeAllocAndCopyString(text);
                if (textCopy == 0) {
                    throw new IOException("no memory for the message's text");
                }
            }
            try {
                sendResult = 0;
                int r = nativeSmsSend(handle, type, addressBytes, payload, textCopy);
                if (r == NOT_PERMITTED) {
                    throw new SecurityException("the port of " + address + " is restricted");
                }
                if (r == TOO_MANY_SEGMENTS) {
                    throw new IOException("the message needs more than 10 segments");
                }
                if (r != 0) {
                    throw new IOException("send failed (" + r + ")");
                }
                while (sendResult == 0) {
                    try {
                        sendLock.wait();
                    } catch (InterruptedException e) {
                        // the port still holds the pins: wait for its outcome
                    }
                }
                nativeSmsUnlockMessage(handle, type, addressBytes, payload);
                if (sendResult != SENT) {
                    throw new IOException("the radio did not send the message");
                }
            } finally {
                if (textCopy != 0) {
                    nativeFreeString(textCopy);
                }
            }
        }
    }

    public Message receive() throws IOException, InterruptedIOException {
        if (!server) {
            throw new IOException("a client connection receives nothing");
        }
        for (;;) {
            int seen;
            QmtWmaMessage m = new QmtWmaMessage();
            int r;
            synchronized (this) {
                if (closed) {
                    throw new InterruptedIOException("the message connection is closed");
                }
                seen = arrivals;
                r = nativeSmsReceiveMessage(handle, m);
            }
            if (r == 0) {
                return toMessage(m);
            }
            if (r != NO_DATA) {
                throw new IOException("receive failed (" + r + ")");
            }
            synchronized (this) {
                while (!closed && arrivals == seen) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        throw new InterruptedIOException("interrupted while receiving");
                    }
                }
            }
        }
    }

    private static Message toMessage(QmtWmaMessage m) {
        long time = ((long) m.timeStampHigh << 32) | (m.timeStampLow & 0xFFFFFFFFL);
        Date stamp = m.timeStampAvailable ? new Date(time) : null;
        if (m.type == QmtWmaMessage.BINARY) {
            return new BinaryMessageImpl(m.address, stamp, m.payloadData);
        }
        return new TextMessageImpl(m.address, stamp, m.payloadText);
    }

    public void setMessageListener(MessageListener l) throws IOException {
        synchronized (this) {
            if (closed) {
                throw new IOException("the message connection is closed");
            }
            if (l != null && !server) {
                throw new IOException("a client connection receives nothing");
            }
            listener = l;
        }
    }

    // On the messaging event thread; the listener is told on a thread of its own, so that it
    // may receive and send.
    void event(int kind) {
        if (kind == SENT || kind == SEND_FAILED) {
            synchronized (sendLock) {
                sendResult = kind;
                sendLock.notifyAll();
            }
            return;
        }
        if (kind != ARRIVED) {
            return;
        }
        final MessageListener l;
        synchronized (this) {
            arrivals++;
            notifyAll();
            l = listener;
        }
        if (l != null) {
            new Thread() {
                public void run() {
                    l.notifyIncomingMessage(SMSConnectionImpl.this);
                }
            }.start();
        }
    }

    public void close() throws IOException {
        synchronized (sendLock) {
            synchronized (this) {
                if (closed) {
                    return;
                }
                closed = true;
                listener = null;
                notifyAll();
            }
            WmaEventThread.unregister(handle);
            nativeSmsClose(handle);
        }
    }

    private static native void nativeInitialize();

    private native int nativeSmsOpen(byte[] url) throws IOException;

    private native int nativeSmsClose(int handle);

    private native int nativeSmsNumberOfSegmentsBinaryMessage(
        int handle, byte[] address, byte[] payload);

    private native int nativeSmsNumberOfSegmentsTextMessage(
        int handle, byte[] address, String text);

    private native int nativeSmsNumberOfSegmentsByUrlBinaryMessage(
        byte[] url, byte[] address, byte[] payload);

    private native int nativeSmsNumberOfSegmentsByUrlTextMessage(
        byte[] url, byte[] address, String text);

    private native int nativeSmsSend(
        int handle, int type, byte[] address, byte[] payload, int text);

    private native void nativeSmsUnlockMessage(
        int handle, int type, byte[] address, byte[] payload);

    private native boolean nativeSmsIsPermittedToReceive(int handle);

    private native int nativeSmsReceiveMessage(int handle, QmtWmaMessage message);

    private native int nativeAllocAndCopyString(String text);

    private native void nativeFreeString(int text);
}
