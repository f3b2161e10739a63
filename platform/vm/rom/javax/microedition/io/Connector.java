package javax.microedition.io;

import com.mivrel.io.GenericConnection;
import com.ostrel.cldc.io.ConnectionProtocol;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * The factory of connections: a name "scheme:target" is opened by the protocol class that
 * serves the scheme (ConnectionProtocol), or fails with ConnectionNotFoundException when none
 * does.
 */
public class Connector {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = 3;

    private static final String PROTOCOL_PACKAGE = "com.ostrel.cldc.io.j2me.";

    private Connector() {
    }

    public static Connection open(String name) throws IOException {
        return open(name, READ_WRITE, false);
    }

    public static Connection open(String name, int mode) throws IOException {
        return open(name, mode, false);
    }

    public static Connection open(String name, int mode, boolean timeouts) throws IOException {
        if (name == null) {
            throw new IllegalArgumentException("no connection name");
        }
        if (mode != READ && mode != WRITE && mode != READ_WRITE) {
            throw new IllegalArgumentException("bad mode: " + mode);
        }
        int colon = name.indexOf(':');
        if (colon <= 0 || !isScheme(name, colon)) {
            throw new IllegalArgumentException("no scheme in the connection name: " + name);
        }
        String scheme = name.substring(0, colon);
        return protocolFor(scheme).open(name.substring(colon + 1), mode, timeouts);
    }

    public static DataInputStream openDataInputStream(String name) throws IOException {
        return new DataInputStream(openInputStream(name));
    }

    public static DataOutputStream openDataOutputStream(String name) throws IOException {
        return new DataOutputStream(openOutputStream(name));
    }

    /** The stream stays open after the connection it came from is closed. */
    public static InputStream openInputStream(String name) throws IOException {
        Connection connection = open(name, READ);
        try {
            if (!(connection instanceof InputConnection)) {
                throw new IllegalArgumentException("no input connection: " + name);
            }
            return ((InputConnection) connection).openInputStream();
        } finally {
            connection.close();
        }
    }

    public static OutputStream openOutputStream(String name) throws IOException {
        Connection connection = open(name, WRITE);
        try {
            if (!(connection instanceof OutputConnection)) {
                throw new IllegalArgumentException("no output connection: " + name);
            }
            return ((OutputConnection) connection).openOutputStream();
        } finally {
            connection.close();
        }
    }

    // A letter, then letters, digits, '+', '-' and '.'.
    private static boolean isScheme(String name, int length) {
        for (int i = 0; i < length; i++) {
            char c = name.charAt(i);
            boolean letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
                return false;
            }
        }
        return true;
    }

    // The class the protocol registry names for the scheme, else the one of the protocol
    // package; only a scheme of letters and digits names a package.
    private static ConnectionProtocol protocolFor(String scheme) throws IOException {
        String className = GenericConnection.getProtocolClassName(scheme);
        if (className == null) {
            for (int i = 0; i < scheme.length(); i++) {
                char c = scheme.charAt(i);
                if (c == '+' || c == '-' || c == '.') {
                    throw notFound(scheme);
                }
            }
            className = PROTOCOL_PACKAGE + scheme.toLowerCase() + ".Protocol";
        }
        Object protocol;
        try {
            protocol = Class.forName(className).newInstance();
        } catch (ClassNotFoundException e) {
            throw notFound(scheme);
        } catch (InstantiationException e) {
            throw notFound(scheme);
        } catch (IllegalAccessException e) {
            throw notFound(scheme);
        }
        if (!(protocol instanceof ConnectionProtocol)) {
            throw notFound(scheme);
        }
        return (ConnectionProtocol) protocol;
    }

    private static ConnectionNotFoundException notFound(String scheme) {
        return new ConnectionNotFoundException("no protocol serves the scheme " + scheme);
    }
}
