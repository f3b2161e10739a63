package javax.microedition.io;

/** A connection with an input and an output stream. */
public interface StreamConnection extends InputConnection, OutputConnection {
}
