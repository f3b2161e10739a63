package com.ostrel.cldc.io.j2me.comm;

import com.ostrel.cldc.io.j2me.ConnectionEvents;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.CommConnection;

/**
 * A serial port: "PORT;baudrate=N;bitsperchar=7|8;stopbits=1|2;parity=none|odd|even;
 * blocking=on|off;autocts=on|off;autorts=on|off". The options the name gives are set before the
 * port connects; the others stay as the port has them. Reads, writes and the disconnect finish
 * with the serial-port events {5, port handle, code, value}.
 */
public class CommConnectionImpl implements CommConnection {
    static final int TYPE = 5;
    static final int CONNECTED = 1;
    static final int READ = 2;
    static final int WRITTEN = 3;
    static final int DISCONNECTED = 4;

    private static final int BLOCKING = 0;
    private static final int BAUD_RATE = 1;
    private static final int BITS_PER_CHAR = 2;
    private static final int STOP_BITS = 3;
    private static final int PARITY = 4;
    private static final int AUTO_CTS = 6;
    private static final int AUTO_RTS = 7;
    // The port's stop-bit values: 0 one, 2 two.
    private static final int ONE_STOP_BIT = 0;
    private static final int TWO_STOP_BITS = 2;

    ConnectionEvents events;
    final Object stateLock = new Object();
    int h;
    int portHandle;
    boolean closed;
    private CommInputStream input;
    private CommOutputStream output;

    CommConnectionImpl() {
    }

    void connect(String target) throws IOException {
        int semicolon = target.indexOf(';');
        String port = semicolon < 0 ? target : target.substring(0, semicolon);
        int[][] options = parseOptions(semicolon < 0 ? "" : target.substring(semicolon + 1));
        if (port.length() == 0) {
            throw new IllegalArgumentException("no serial port in comm:" + target);
        }
        events = ConnectionEvents.get();
        byte[] name = new byte[port.length() + 1];
        byte[] text = port.getBytes();
        System.arraycopy(text, 0, name, 0, text.length);
        h = open(name);
        if (h == -1) {
            throw new IOException("cannot open the serial port " + port);
        }
        portHandle = nativeGetHandle(h);
        try {
            for (int i = 0; i < options.length; i++) {
                setParam(h, options[i][0], options[i][1]);
            }
            connect(h);
            events.await(TYPE, portHandle, CONNECTED);
        } catch (IOException e) {
            closed = true;
            nativeClose(h);
            events.drop(TYPE, portHandle, -1);
            throw e;
        }
    }

    // {code, value} pairs of the port in the order given.
    private static int[][] parseOptions(String text) {
        int count = 0;
        int[][] options = new int[7][];
        while (text.length() > 0) {
            int end = text.indexOf(';');
            String option = end < 0 ? text : text.substring(0, end);
            text = end < 0 ? "" : text.substring(end + 1);
            int equals = option.indexOf('=');
            if (equals <= 0) {
                throw new IllegalArgumentException("bad serial option: " + option);
            }
            String key = option.substring(0, equals);
            String value = option.substring(equals + 1);
            int[] pair;
            if (key.equals("baudrate")) {
                pair = new int[] { BAUD_RATE, number(option, value) };
            } else if (key.equals("bitsperchar")) {
                int bits = number(option, value);
                if (bits != 7 && bits != 8) {
                    throw new IllegalArgumentException("bad serial option: " + option);
                }
                pair = new int[] { BITS_PER_CHAR, bits };
            } else if (key.equals("stopbits")) {
                int bits = number(option, value);
                if (bits != 1 && bits != 2) {
                    throw new IllegalArgumentException("bad serial option: " + option);
                }
                pair = new int[] { STOP_BITS, bits == 1 ? ONE_STOP_BIT : TWO_STOP_BITS };
            } else if (key.equals("parity")) {
                int parity = value.equals("none") ? 0
                    : value.equals("odd")         ? 1
                    : value.equals("even")        ? 2
                                                  : -1;
                if (parity < 0) {
                    throw new IllegalArgumentException("bad serial option: " + option);
                }
                pair = new int[] { PARITY, parity };
            } else if (key.equals("blocking")) {
                pair = new int[] { BLOCKING, onOff(option, value) };
            } else if (key.equals("autocts")) {
                pair = new int[] { AUTO_CTS, onOff(option, value) };
            } else if (key.equals("autorts")) {
                pair = new int[] { AUTO_RTS, onOff(option, value) };
            } else {
                throw new IllegalArgumentException("unknown serial option: " + option);
            }
            for (int i = 0; i < count; i++) {
                if (options[i][0] == pair[0]) {
                    throw new IllegalArgumentException("serial option given twice: " + key);
                }
            }
            options[count++] = pair;
        }
        int[][] given = new int[count][];
        System.arraycopy(options, 0, given, 0, count);
        return given;
    }

    private static int number(String option, String value) {
        try {
            int n = Integer.parseInt(value);
            if (n > 0) {
                return n;
            }
        } catch (NumberFormatException e) {
            // refused below
        }
        throw new IllegalArgumentException("bad serial option: " + option);
    }

    private static int onOff(String option, String value) {
        if (value.equals("on")) {
            return 1;
        }
        if (value.equals("off")) {
            return 0;
        }
        throw new IllegalArgumentException("bad serial option: " + option);
    }

    void checkOpen() throws IOException {
        if (closed) {
            throw new IOException("the serial connection is closed");
        }
    }

    public int getBaudRate() {
        synchronized (stateLock) {
            try {
                checkOpen();
                return getParam(h, BAUD_RATE);
            } catch (IOException e) {
                return 0;
            }
        }
    }

    public int setBaudRate(int baudrate) {
        synchronized (stateLock) {
            try {
                checkOpen();
                int before = getParam(h, BAUD_RATE);
                setParam(h, BAUD_RATE, baudrate);
                return before;
            } catch (IOException e) {
                return 0;
            }
        }
    }

    public synchronized InputStream openInputStream() throws IOException {
        checkOpen();
        if (input != null) {
            throw new IOException("the input stream is open already");
        }
        input = new CommInputStream(this);
        return input;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public synchronized OutputStream openOutputStream() throws IOException {
        checkOpen();
        if (output != null) {
            throw new IOException("the output stream is open already");
        }
        output = new CommOutputStream(this);
        return output;
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    /** Disconnects and waits for it; the record goes whether or not the port disconnected. */
    public void close() throws IOException {
        boolean disconnecting;
        synchronized (stateLock) {
            if (closed) {
                return;
            }
            closed = true;
            try {
                disconnect(h);
                disconnecting = true;
            } catch (IOException e) {
                disconnecting = false;
            }
        }
        if (disconnecting) {
            events.await(TYPE, portHandle, DISCONNECTED);
        }
        synchronized (stateLock) {
            nativeClose(h);
        }
        events.drop(TYPE, portHandle, READ);
    }

    private static native int open(byte[] name);

    private static native void setParam(int h, int param, int value) throws IOException;

    private static native int getParam(int h, int param) throws IOException;

    private static native void connect(int h) throws IOException;

    private static native void disconnect(int h) throws IOException;

    private static native int nativeClose(int h);

    private static native int nativeGetHandle(int h);
}
