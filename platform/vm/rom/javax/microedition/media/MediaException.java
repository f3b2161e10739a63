package javax.microedition.media;

/** A media operation that cannot be carried out. */
public class MediaException extends Exception {
    public MediaException() {
    }

    public MediaException(String reason) {
        super(reason);
    }
}
