package com.example;

import java.io.IOException;
import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

/**
 * "Sms-Mode: send" counts segments and sends a long text and a binary message to
 * sms://+4912345:5000; "Sms-Mode: receive" listens on sms://:5000 and prints the three messages
 * that arrive, each once its listener has been told of it.
 */
public class Sms extends MIDlet implements MessageListener {
    private int notified;

    protected void startApp() {
        try {
            if ("send".equals(getAppProperty("Sms-Mode"))) {
                send();
            } else {
                receive();
            }
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private static String repeat(char c, int n) {
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < n; i++) {
            text.append(c);
        }
        return text.toString();
    }

    private static int count(MessageConnection c, String address, String text) {
        TextMessage m = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE, address);
        m.setPayloadText(text);
        return c.numberOfSegments(m);
    }

    private static void send() throws IOException {
        MessageConnection c = (MessageConnection) Connector.open("sms://+4912345:5000");
        // The segment boundaries: GSM 7-bit, UCS-2 and binary, without and with a port
        System.out.println("segments " + count(c, "sms://+4912345", repeat('a', 160)) + " "
            + count(c, "sms://+4912345", repeat('a', 161)) + " "
            + count(c, "sms://+4912345:5000", repeat('a', 152)) + " "
            + count(c, "sms://+4912345:5000", repeat('a', 153)) + " "
            + count(c, "sms://+4912345", repeat('\u0416', 133)) + " "
            + count(c, "sms://+4912345:5000", repeat('\u0416', 66)));
        BinaryMessage sized = (BinaryMessage) c.newMessage(MessageConnection.BINARY_MESSAGE);
        sized.setPayloadData(new byte[134]);
        System.out.println("binary " + c.numberOfSegments(sized));

        StringBuffer text = new StringBuffer();
        for (int i = 0; i < 200; i++) {
            text.append((char) ('a' + i % 26));
        }
        TextMessage m = (TextMessage) c.newMessage(MessageConnection.TEXT_MESSAGE);
        m.setPayloadText(text.toString());
        System.out.println("to " + m.getAddress() + " in " + c.numberOfSegments(m));
        c.send(m);
        System.out.println("sent text");
        BinaryMessage b = (BinaryMessage) c.newMessage(MessageConnection.BINARY_MESSAGE);
        b.setPayloadData(new byte[] { 1, 2, 3, (byte) 0xFF });
        c.send(b);
        System.out.println("sent binary");
        try {
            c.receive();
            System.out.println("client receive taken");
        } catch (IOException e) {
            System.out.println("client receive refused");
        }
        c.close();
    }

    private void receive() throws IOException, InterruptedException {
        String[] refused = { "sms://:2948", "sms://:5000" };
        MessageConnection c = (MessageConnection) Connector.open("sms://:5000");
        for (int i = 0; i < refused.length; i++) {
            try {
                Connector.open(refused[i]).close();
                System.out.println("open " + refused[i] + " taken");
            } catch (IOException e) {
                System.out.println("open " + refused[i] + " refused");
            }
        }
        c.setMessageListener(this);
        System.out.println("listening");
        // One message after the other: each is received once its arrival has been told
        for (int i = 0; i < 3; i++) {
            synchronized (this) {
                long deadline = System.currentTimeMillis() + 60000;
                while (notified <= i && System.currentTimeMillis() < deadline) {
                    wait(1000);
                }
            }
            Message m = c.receive();
            String body;
            if (m instanceof TextMessage) {
                body = "text " + ((TextMessage) m).getPayloadText();
            } else {
                byte[] data = ((BinaryMessage) m).getPayloadData();
                body = "binary " + (data == null ? "null" : hex(data));
            }
            System.out.println("from " + m.getAddress() + " at " + m.getTimestamp().getTime()
                + " " + body);
        }
        System.out.println("notified " + notified);
        c.close();
    }

    private static String hex(byte[] data) {
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < data.length; i++) {
            text.append(Integer.toHexString((data[i] & 0xFF) | 0x100).substring(1));
        }
        return text.toString();
    }

    public synchronized void notifyIncomingMessage(MessageConnection conn) {
        notified++;
        notifyAll();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
