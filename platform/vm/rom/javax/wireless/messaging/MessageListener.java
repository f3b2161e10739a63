package javax.wireless.messaging;

/** Told that a message has arrived for the connection, which it then receives. */
public interface MessageListener {
    void notifyIncomingMessage(MessageConnection conn);
}
