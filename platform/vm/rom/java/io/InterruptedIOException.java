package java.io;

/** An I/O operation was interrupted; bytesTransferred says how far it got. */
public class InterruptedIOException extends IOException {
    public int bytesTransferred;

    public InterruptedIOException() {
    }

    public InterruptedIOException(String message) {
        super(message);
    }
}
