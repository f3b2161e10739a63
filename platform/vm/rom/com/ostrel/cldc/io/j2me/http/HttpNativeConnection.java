package com.ostrel.cldc.io.j2me.http;

import com.ostrel.cldc.io.j2me.ConnectionPermission;
import com.ostrel.cldc.io.j2me.EventBox;
import com.ostrel.cldc.io.j2me.ConnectionEvents;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InterruptedIOException;
import java.io.OutputStream;
import java.util.Vector;
import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;

/**
 * An http or https connection over the HTTP port, one request per connection. Setup (method,
 * request properties, body written to the output stream) lasts until the first call that needs
 * the response; then the request goes step by step (open, headers, body, flush, send), each
 * step waiting for its event {6, id, event, value}, and the status line and headers are read
 * before the body. Closed once the connection and every stream it opened are closed.
 */
public class HttpNativeConnection implements HttpConnection {
    private static final int TYPE = 6;
    private static final int ERROR = 0, OPENED = 1, HEADERS = 3, SENT = 4, FLUSHED = 5,
        RESPONSE = 6, RECEIVED = 7, CLOSED = 8;
    private static final int SETUP = 0, CONNECTED = 1, ENDED = 2;
    private static int nextId = 1;

    private int nativeHeaderList_;

    private final String url;
    private final int mode;
    private final String protocol;
    private final String host;
    private final int port;
    private final String file;
    private final String query;
    private final String ref;
    private String method = GET;
    private final Vector requestKeys = new Vector();
    private final Vector requestValues = new Vector();
    private int state = SETUP;
    private int h;
    private EventBox box;
    private IOException failure;
    private ByteArrayOutputStream body;
    private boolean inputOpened, outputOpened;
    private int streams;
    private boolean connectionClosed;

    private int responseCode = -1;
    private String responseMessage;
    private final Vector headerKeys = new Vector();
    private final Vector headerValues = new Vector();
    private boolean chunked;
    private Body input;

    static {
        nativeInitialize();
    }

    HttpNativeConnection(String url, int mode) {
        this.url = url;
        this.mode = mode;
        int colon = url.indexOf(':');
        protocol = url.substring(0, colon);
        String rest = url.substring(colon + 3);
        int hash = rest.indexOf('#');
        String r = null;
        if (hash >= 0) {
            r = rest.substring(hash + 1);
            rest = rest.substring(0, hash);
        }
        ref = r;
        int question = rest.indexOf('?');
        String q = null;
        if (question >= 0) {
            q = rest.substring(question + 1);
            rest = rest.substring(0, question);
        }
        query = q;
        int slash = rest.indexOf('/');
        String authority = slash < 0 ? rest : rest.substring(0, slash);
        file = slash < 0 ? null : rest.substring(slash);
        int portColon = authority.lastIndexOf(':');
        int p = -1;
        String hostPart = authority;
        if (portColon >= 0 && authority.indexOf(']') < portColon) {
            hostPart = authority.substring(0, portColon);
            try {
                p = Integer.parseInt(authority.substring(portColon + 1));
            } catch (NumberFormatException e) {
                p = -2;
            }
        }
        host = hostPart;
        port = p;
    }

    /** The connection `target` names after "scheme:"; the permission is asked first. */
    public static HttpNativeConnection open(String scheme, String target, int mode,
        boolean secure) throws IOException {
        if (!target.startsWith("//")) {
            throw new IllegalArgumentException("no host in " + scheme + ":" + target);
        }
        HttpNativeConnection c = secure ? new HttpsNativeConnection(scheme + ":" + target, mode)
                                        : new HttpNativeConnection(scheme + ":" + target, mode);
        if (c.host.length() == 0 || c.port == -2 || c.port > 65535) {
            throw new IllegalArgumentException("bad address in " + c.url);
        }
        ConnectionPermission.check("javax.microedition.io.Connector." + scheme, c.url);
        return c;
    }

    final int handle() {
        return h;
    }

    /** Once the request has gone and while the connection is open. */
    protected void connected() {
    }

    public String getURL() {
        return url;
    }

    public String getProtocol() {
        return protocol;
    }

    public String getHost() {
        return host;
    }

    public String getFile() {
        return file;
    }

    public String getRef() {
        return ref;
    }

    public String getQuery() {
        return query;
    }

    public int getPort() {
        return port >= 0 ? port : protocol.equals("https") ? 443 : 80;
    }

    public String getRequestMethod() {
        return method;
    }

    public synchronized void setRequestMethod(String m) throws IOException {
        checkSetup();
        if (!GET.equals(m) && !HEAD.equals(m) && !POST.equals(m)) {
            throw new IOException("unsupported method: " + m);
        }
        method = m;
    }

    public synchronized String getRequestProperty(String key) {
        int i = find(requestKeys, key);
        return i < 0 ? null : (String) requestValues.elementAt(i);
    }

    public synchronized void setRequestProperty(String key, String value) throws IOException {
        checkSetup();
        if (key == null || value == null) {
            throw new NullPointerException();
        }
        int i = find(requestKeys, key);
        if (i >= 0) {
            requestValues.setElementAt(value, i);
        } else {
            requestKeys.addElement(key);
            requestValues.addElement(value);
        }
    }

    public int getResponseCode() throws IOException {
        connect();
        return responseCode;
    }

    public String getResponseMessage() throws IOException {
        connect();
        return responseMessage;
    }

    public long getExpiration() throws IOException {
        return getHeaderFieldDate("expires", 0);
    }

    public long getDate() throws IOException {
        return getHeaderFieldDate("date", 0);
    }

    public long getLastModified() throws IOException {
        return getHeaderFieldDate("last-modified", 0);
    }

    public String getHeaderField(String name) throws IOException {
        connect();
        int i = find(headerKeys, name);
        return i < 0 ? null : (String) headerValues.elementAt(i);
    }

    public int getHeaderFieldInt(String name, int def) throws IOException {
        String value = getHeaderField(name);
        if (value == null) {
            return def;
        }
        try {
            return Integer.parseInt(value.trim());
        } catch (NumberFormatException e) {
            return def;
        }
    }

    public long getHeaderFieldDate(String name, long def) throws IOException {
        String value = getHeaderField(name);
        if (value == null) {
            return def;
        }
        long date = HttpDate.parse(value);
        return date == -1 ? def : date;
    }

    public String getHeaderField(int n) throws IOException {
        connect();
        return n >= 0 && n < headerValues.size() ? (String) headerValues.elementAt(n) : null;
    }

    public String getHeaderFieldKey(int n) throws IOException {
        connect();
        return n >= 0 && n < headerKeys.size() ? (String) headerKeys.elementAt(n) : null;
    }

    public String getType() {
        try {
            return getHeaderField("content-type");
        } catch (IOException e) {
            return null;
        }
    }

    public String getEncoding() {
        try {
            return getHeaderField("content-encoding");
        } catch (IOException e) {
            return null;
        }
    }

    public long getLength() {
        try {
            return getHeaderFieldInt("content-length", -1);
        } catch (IOException e) {
            return -1;
        }
    }

    public synchronized InputStream openInputStream() throws IOException {
        if (connectionClosed) {
            throw new IOException("connection closed");
        }
        if ((mode & Connector.READ) == 0) {
            throw new IOException("not opened for reading");
        }
        if (inputOpened) {
            throw new IOException("the input stream is already open");
        }
        inputOpened = true;
        streams++;
        input = new Body();
        return input;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public synchronized OutputStream openOutputStream() throws IOException {
        if (connectionClosed) {
            throw new IOException("connection closed");
        }
        if ((mode & Connector.WRITE) == 0) {
            throw new IOException("not opened for writing");
        }
        if (outputOpened) {
            throw new IOException("the output stream is already open");
        }
        checkSetup();
        outputOpened = true;
        streams++;
        body = new ByteArrayOutputStream();
        return new Request();
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public synchronized void close() throws IOException {
        if (connectionClosed) {
            return;
        }
        connectionClosed = true;
        if (streams == 0) {
            end();
        }
    }

    private synchronized void streamClosed() {
        streams--;
        if (connectionClosed && streams == 0) {
            end();
        }
    }

    private void checkSetup() throws IOException {
        if (connectionClosed) {
            throw new IOException("connection closed");
        }
        if (state != SETUP) {
            throw new IOException("the request has gone already");
        }
    }

    private static int find(Vector keys, String key) {
        if (key == null) {
            return -1;
        }
        for (int i = 0; i < keys.size(); i++) {
            if (key.equalsIgnoreCase((String) keys.elementAt(i))) {
                return i;
            }
        }
        return -1;
    }

    // ---- The request --------------------------------------------------------------------

    /** Sends the request and reads the status line and headers, once. */
    protected final synchronized void connect() throws IOException {
        if (failure != null) {
            throw failure;
        }
        if (state == CONNECTED) {
            return;
        }
        if (state == ENDED || connectionClosed && streams == 0) {
            throw new IOException("connection closed");
        }
        try {
            request();
            state = CONNECTED;
            connected();
        } catch (IOException e) {
            failure = e;
            end();
            throw e;
        }
    }

    private void request() throws IOException {
        int id;
        synchronized (HttpNativeConnection.class) {
            id = nextId++;
            if (nextId <= 0) {
                nextId = 1;
            }
        }
        box = ConnectionEvents.open(TYPE, id, CLOSED);
        byte[] urlBytes = url.getBytes();
        int code = POST.equals(method) ? 3 : HEAD.equals(method) ? 2 : 1;
        h = nativeOpen(urlBytes, code, id, false);
        if (h == 0) {
            unlockBuffer(urlBytes);
            box.forget();
            throw new IOException("cannot open " + url);
        }
        try {
            await(OPENED);
        } finally {
            unlockBuffer(urlBytes);
        }
        sendHeaders();
        if (body != null && body.size() > 0) {
            byte[] bytes = body.toByteArray();
            int sent = 0;
            while (sent < bytes.length) {
                int r = nativeSendData(h, bytes, sent, bytes.length - sent);
                int count;
                try {
                    count = r == 0 ? await(SENT) : -1;
                } finally {
                    unlockBuffer(bytes);
                }
                if (count <= 0) {
                    throw new IOException("the request body was not sent");
                }
                sent += count;
            }
            step(nativeFlush(h), FLUSHED);
        }
        step(nativeSendRequest(h), RESPONSE);
        readHead();
    }

    private void sendHeaders() throws IOException {
        int count = requestKeys.size();
        if (count == 0) {
            return;
        }
        byte[][] names = new byte[count][];
        byte[][] values = new byte[count][];
        for (int i = 0; i < count; i++) {
            names[i] = ((String) requestKeys.elementAt(i)).getBytes();
            values[i] = ((String) requestValues.elementAt(i)).getBytes();
        }
        int r = nativeSetRequestHeaders(h, names, values);
        try {
            if (r != 0) {
                throw new IOException("the request headers were refused");
            }
            await(HEADERS);
        } finally {
            nativeReleaseHeaders(names, values);
        }
    }

    private void step(int result, int event) throws IOException {
        if (result != 0) {
            throw new IOException("the HTTP port refused the request");
        }
        await(event);
    }

    /** The value of the event, or the IOException of an error event. */
    private int await(int event) throws IOException {
        int[] e = box.take(event, ERROR);
        if (e == null) {
            throw new IOException("connection closed");
        }
        if (e[2] == ERROR) {
            if (e[3] == 1) {
                throw new InterruptedIOException("timed out: " + url);
            }
            throw new IOException(errorText(e[3]));
        }
        return e[3];
    }

    private static String errorText(int code) {
        switch (code) {
        case 1:
            return "timed out";
        case 101:
            return "certificate error: undecodable";
        case 103:
            return "certificate error: expired";
        case 107:
            return "certificate error: the certificate names another host";
        case 108:
            return "certificate error: unknown issuer";
        case 114:
            return "certificate error: bad chain";
        default:
            return "HTTP error " + code;
        }
    }

    // Bytes received but not yet read
    private byte[] pending = new byte[0];
    private int pendingAt;
    private boolean bodyEnded;

    /** Receives one piece into `pending`; false at the end of the response. */
    private boolean receive() throws IOException {
        if (bodyEnded) {
            return false;
        }
        byte[] buffer = new byte[4096];
        int r = nativeReceive(h, buffer, 0, buffer.length);
        int count;
        try {
            count = r == 0 ? await(RECEIVED) : -1;
        } finally {
            unlockBuffer(buffer);
        }
        if (r != 0) {
            throw new IOException("the HTTP port refused the read");
        }
        if (count <= 0) {
            bodyEnded = true;
            return false;
        }
        pending = buffer;
        pendingAt = 0;
        pendingEnd = count;
        return true;
    }

    private int pendingEnd;

    private int nextByte() throws IOException {
        if (pendingAt >= pendingEnd && !receive()) {
            return -1;
        }
        return pending[pendingAt++] & 0xFF;
    }

    private String nextLine() throws IOException {
        StringBuffer line = new StringBuffer();
        for (;;) {
            int b = nextByte();
            if (b == -1) {
                return line.length() == 0 ? null : line.toString();
            }
            if (b == '\n') {
                int n = line.length();
                if (n > 0 && line.charAt(n - 1) == '\r') {
                    line.setLength(n - 1);
                }
                return line.toString();
            }
            line.append((char) b);
        }
    }

    private void readHead() throws IOException {
        String status = nextLine();
        if (status == null || !status.startsWith("HTTP/")) {
            throw new IOException("no HTTP response");
        }
        int space = status.indexOf(' ');
        int second = space < 0 ? -1 : status.indexOf(' ', space + 1);
        try {
            responseCode = Integer.parseInt(
                second < 0 ? status.substring(space + 1) : status.substring(space + 1, second));
        } catch (RuntimeException e) {
            throw new IOException("bad status line: " + status);
        }
        responseMessage = second < 0 ? "" : status.substring(second + 1);
        for (String line = nextLine(); line != null && line.length() > 0; line = nextLine()) {
            int colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            headerKeys.addElement(line.substring(0, colon).trim());
            headerValues.addElement(line.substring(colon + 1).trim());
        }
        String encoding = getField("transfer-encoding");
        String type = getField("content-type");
        chunked = encoding != null && encoding.toLowerCase().indexOf("chunked") >= 0
            && (type == null || !type.toLowerCase().startsWith("application/octet-stream"));
        if (HEAD.equals(method)) {
            bodyEnded = true;
        }
    }

    private String getField(String name) {
        int i = find(headerKeys, name);
        return i < 0 ? null : (String) headerValues.elementAt(i);
    }

    // Chunked framing: bytes left in the current chunk, -1 before the first size line
    private int chunkLeft = -1;
    private boolean chunksEnded;

    private int bodyByte() throws IOException {
        if (!chunked) {
            return nextByte();
        }
        if (chunksEnded) {
            return -1;
        }
        if (chunkLeft <= 0) {
            if (chunkLeft == 0) {
                nextLine(); // the CR LF after a chunk's data
            }
            String size = nextLine();
            if (size == null) {
                chunksEnded = true;
                return -1;
            }
            int semicolon = size.indexOf(';');
            try {
                chunkLeft = Integer.parseInt(
                    (semicolon < 0 ? size : size.substring(0, semicolon)).trim(), 16);
            } catch (NumberFormatException e) {
                throw new IOException("bad chunk size: " + size);
            }
            if (chunkLeft == 0) {
                chunksEnded = true;
                return -1;
            }
        }
        int b = nextByte();
        if (b == -1) {
            throw new IOException("the body ended inside a chunk");
        }
        chunkLeft--;
        return b;
    }

    private synchronized int readBody(byte[] b, int off, int len) throws IOException {
        connect();
        if (len == 0) {
            return 0;
        }
        int n = 0;
        while (n < len) {
            if (n > 0 && pendingAt >= pendingEnd) {
                break; // what has come so far, without waiting for more
            }
            int c = bodyByte();
            if (c == -1) {
                break;
            }
            b[off + n++] = (byte) c;
        }
        return n == 0 ? -1 : n;
    }

    private synchronized int bodyAvailable() throws IOException {
        connect();
        return chunked ? Math.min(pendingEnd - pendingAt, Math.max(chunkLeft, 0))
                       : pendingEnd - pendingAt;
    }

    private void end() {
        if (state == ENDED) {
            return;
        }
        state = ENDED;
        // No closing event comes for a close the natives refused
        if ((h == 0 || nativeClose(h) != 0) && box != null) {
            box.forget();
        }
        h = 0;
    }

    private final class Body extends InputStream {
        private boolean closed;

        public int read() throws IOException {
            byte[] one = new byte[1];
            return read(one, 0, 1) == -1 ? -1 : one[0] & 0xFF;
        }

        public int read(byte[] b, int off, int len) throws IOException {
            if (closed) {
                throw new IOException("stream closed");
            }
            if (off < 0 || len < 0 || off > b.length - len) {
                throw new IndexOutOfBoundsException();
            }
            return readBody(b, off, len);
        }

        public int available() throws IOException {
            if (closed) {
                throw new IOException("stream closed");
            }
            return bodyAvailable();
        }

        public void close() {
            if (!closed) {
                closed = true;
                streamClosed();
            }
        }
    }

    private final class Request extends OutputStream {
        private boolean closed;

        public void write(int b) throws IOException {
            if (closed) {
                throw new IOException("stream closed");
            }
            synchronized (HttpNativeConnection.this) {
                checkSetup();
                body.write(b);
            }
        }

        public void write(byte[] b, int off, int len) throws IOException {
            if (closed) {
                throw new IOException("stream closed");
            }
            synchronized (HttpNativeConnection.this) {
                checkSetup();
                body.write(b, off, len);
            }
        }

        // The request goes at the first flush, or when the response is asked for
        public void flush() throws IOException {
            if (closed) {
                throw new IOException("stream closed");
            }
            connect();
        }

        public void close() {
            if (!closed) {
                closed = true;
                streamClosed();
            }
        }
    }

    private static native void nativeInitialize();

    private native int nativeOpen(byte[] url, int method, int connectionId, boolean flag);

    private native int nativeSetRequestHeaders(int h, byte[][] names, byte[][] values);

    private static native int nativeSendData(int h, byte[] buffer, int offset, int length);

    private static native int nativeFlush(int h);

    private static native int nativeSendRequest(int h);

    private static native int nativeAvailable(int h);

    private static native int nativeReceive(int h, byte[] buffer, int offset, int length);

    private static native int nativeClose(int h);

    private static native void unlockBuffer(byte[] buffer);

    private native void nativeReleaseHeaders(byte[][] names, byte[][] values);

    static native boolean nativeIsTrustedSuite();

    static native void nativeNoOperation(int a, boolean b);
}
