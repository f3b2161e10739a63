package javax.wireless.messaging;

import java.io.IOException;
import java.io.InterruptedIOException;
import javax.microedition.io.Connection;

/** A connection that sends and receives messages: "sms://+number[:port]" or "sms://:port". */
public interface MessageConnection extends Connection {
    String TEXT_MESSAGE = "text";
    String BINARY_MESSAGE = "binary";

    Message newMessage(String type);

    Message newMessage(String type, String address);

    int numberOfSegments(Message msg);

    Message receive() throws IOException, InterruptedIOException;

    void send(Message msg) throws IOException, InterruptedIOException;

    void setMessageListener(MessageListener l) throws IOException;
}
