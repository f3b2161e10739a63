package com.example;

import com.ostrel.cldc.micro.event.ConnectionEventListener;
import com.ostrel.cldc.micro.event.ConnectionEventThread;

/** Starts the connection thread and prints every event it hears, one line each, in order. */
public class Connections implements ConnectionEventListener {
    private static final int EXPECTED = 7;
    private final StringBuffer heard = new StringBuffer();
    private int count;

    public synchronized void connectionEvent(int[] event) {
        for (int i = 0; i < event.length; ++i) {
            heard.append(i == 0 ? "" : " ").append(event[i]);
        }
        heard.append('\n');
        ++count;
        notifyAll();
    }

    public static void main(String[] args) throws Exception {
        Connections connections = new Connections();
        ConnectionEventThread.setListener(connections);
        ConnectionEventThread.ensureStarted();
        System.out.println("started");
        long deadline = System.currentTimeMillis() + 20000;
        synchronized (connections) {
            long left;
            while (connections.count < EXPECTED
                && (left = deadline - System.currentTimeMillis()) > 0) {
                connections.wait(left);
            }
            System.out.print(connections.heard.toString());
        }
        // The connection thread waits for ever
        System.exit(0);
    }
}
