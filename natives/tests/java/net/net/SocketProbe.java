package net;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.InputStream;
import javax.microedition.io.Connector;
import javax.microedition.io.SocketConnection;

/** An echo through SocketConnection, a refused port, and a close while another thread reads. */
public class SocketProbe extends Probe {
    protected void probe() throws Exception {
        SocketConnection c = (SocketConnection) Connector.open(
            "socket://127.0.0.1:" + port("Net-Echo"));
        c.setSocketOption(SocketConnection.LINGER, 5);
        c.setSocketOption(SocketConnection.KEEPALIVE, 1);
        c.setSocketOption(SocketConnection.RCVBUF, 32768);
        System.out.println("options linger " + c.getSocketOption(SocketConnection.LINGER)
            + " keepalive " + c.getSocketOption(SocketConnection.KEEPALIVE) + " rcvbuf "
            + (c.getSocketOption(SocketConnection.RCVBUF) >= 32768));
        try {
            c.setSocketOption((byte) 9, 1);
        } catch (IllegalArgumentException e) {
            System.out.println("option 9 refused");
        }
        System.out.println("address " + c.getAddress() + " " + c.getPort() + " local "
            + c.getLocalAddress() + " " + (c.getLocalPort() > 0));
        DataOutputStream out = c.openDataOutputStream();
        DataInputStream in = c.openDataInputStream();
        byte[] big = new byte[20000];
        for (int i = 0; i < big.length; i++) {
            big[i] = (byte) ((i * 7 + 3) % 251);
        }
        out.writeUTF("hello");
        out.writeInt(1234567);
        out.write(big);
        out.flush();
        String text = in.readUTF();
        int number = in.readInt();
        byte[] back = new byte[big.length];
        in.readFully(back);
        System.out.println("echo " + text + " " + number + " " + isBody(back, back.length));
        out.close();
        in.close();
        c.close();
        try {
            c.getAddress();
        } catch (java.io.IOException e) {
            System.out.println("closed " + e.getMessage());
        }

        try {
            Connector.open("socket://127.0.0.1:" + port("Net-Refused"));
            System.out.println("refused port opened");
        } catch (java.io.IOException e) {
            System.out.println("refused " + e.getClass().getName());
        }

        try {
            Connector.open("socket://:" + port("Net-Refused"));
            System.out.println("server socket opened");
        } catch (java.io.IOException e) {
            System.out.println("server " + e.getClass().getName());
        }

        final SocketConnection silent = (SocketConnection) Connector.open(
            "socket://127.0.0.1:" + port("Net-Silent"));
        final InputStream waiting = silent.openInputStream();
        final Object started = new Object();
        Thread reader = new Thread() {
            public void run() {
                synchronized (started) {
                    started.notifyAll();
                }
                try {
                    int b = waiting.read();
                    System.out.println("reader read " + b);
                } catch (java.io.IOException e) {
                    System.out.println("reader ended " + e.getClass().getName());
                }
            }
        };
        synchronized (started) {
            reader.start();
            started.wait();
        }
        Thread.sleep(200); // the reader is in its read, or about to be
        waiting.close();
        silent.close();
        reader.join();
        System.out.println("reader joined");
    }
}
