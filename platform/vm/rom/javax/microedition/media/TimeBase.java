package javax.microedition.media;

/** A clock in microseconds that never runs backwards. */
public interface TimeBase {
    long getTime();
}
