import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import javax.microedition.io.Connection;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.io.ContentConnection;
import javax.microedition.io.Datagram;
import javax.microedition.io.DatagramConnection;
import javax.microedition.io.InputConnection;
import javax.microedition.io.OutputConnection;
import javax.microedition.io.StreamConnection;
import javax.microedition.io.StreamConnectionNotifier;

// The connection framework with no protocol: each name fails as the framework says, and
// classes that implement its interfaces link and are called through them.
public class Connections {
    static final class Content implements ContentConnection {
        byte[] data = { 1, 2, 3 };

        public String getType() { return "application/octet-stream"; }
        public String getEncoding() { return null; }
        public long getLength() { return data.length; }
        public InputStream openInputStream() { return new ByteArrayInputStream(data); }
        public DataInputStream openDataInputStream() { return new DataInputStream(openInputStream()); }
        public OutputStream openOutputStream() { return new ByteArrayOutputStream(); }
        public DataOutputStream openDataOutputStream() { return new DataOutputStream(openOutputStream()); }
        public void close() { }
    }

    static final class Notifier implements StreamConnectionNotifier {
        public StreamConnection acceptAndOpen() { return new Content(); }
        public void close() { }
    }

    static String attempt(String name, int mode) {
        try {
            Connection connection = mode == 0 ? Connector.open(name) : Connector.open(name, mode);
            return "opened " + connection;
        } catch (ConnectionNotFoundException e) {
            return "ConnectionNotFoundException " + (e instanceof IOException);
        } catch (IllegalArgumentException e) {
            return "IllegalArgumentException";
        } catch (IOException e) {
            return "IOException";
        }
    }

    public static void main(String[] args) throws IOException {
        String[] names = { "nosuch://x", "socket://127.0.0.1:80", "http://localhost/", "HTTP://x",
            "a.b:x", "x+y:z", "no-colon", ":x", "1abc:x", "../x:y", null };
        for (int i = 0; i < names.length; i++) {
            System.out.println(names[i] + " -> " + attempt(names[i], 0));
        }
        System.out.println("mode 7 -> " + attempt("nosuch:x", 7));
        System.out.println("read -> " + attempt("nosuch:x", Connector.READ));
        try {
            Connector.openInputStream("nosuch:x");
        } catch (ConnectionNotFoundException e) {
            System.out.println("openInputStream -> ConnectionNotFoundException");
        }
        try {
            Connector.openDataOutputStream("comm:0");
        } catch (ConnectionNotFoundException e) {
            System.out.println("openDataOutputStream -> ConnectionNotFoundException");
        }
        StreamConnectionNotifier notifier = new Notifier();
        StreamConnection stream = notifier.acceptAndOpen();
        InputConnection input = stream;
        OutputConnection output = stream;
        ContentConnection content = (ContentConnection) stream;
        System.out.println(content.getType() + " " + content.getLength() + " "
            + input.openDataInputStream().readByte() + " " + (output.openOutputStream() != null));
        stream.close();
        notifier.close();
        System.out.println(Connector.READ + " " + Connector.WRITE + " " + Connector.READ_WRITE
            + " " + (DatagramConnection.class != null) + " " + (Datagram.class != null));
    }
}
