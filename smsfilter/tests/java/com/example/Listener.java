package com.example;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.MessageListener;
import javax.wireless.messaging.TextMessage;

/** Listens on sms://:5000 and prints the first message its listener is told of. */
public class Listener extends MIDlet implements MessageListener {
    private boolean told;

    protected void startApp() {
        try {
            MessageConnection c = (MessageConnection) Connector.open("sms://:5000");
            c.setMessageListener(this);
            System.out.println("listening");
            synchronized (this) {
                long deadline = System.currentTimeMillis() + 60000;
                while (!told && System.currentTimeMillis() < deadline) {
                    wait(1000);
                }
            }
            TextMessage m = (TextMessage) c.receive();
            System.out.println("received " + m.getAddress() + " " + m.getTimestamp().getTime() + " "
                + m.getPayloadText());
            c.close();
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        notifyDestroyed();
    }

    public synchronized void notifyIncomingMessage(MessageConnection conn) {
        told = true;
        notifyAll();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
