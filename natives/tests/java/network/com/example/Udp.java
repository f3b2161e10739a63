package com.example;

import java.io.IOException;
import javax.microedition.io.Connector;
import javax.microedition.io.Datagram;
import javax.microedition.io.UDPDatagramConnection;
import javax.microedition.midlet.MIDlet;

/** Datagrams through an echo peer on loopback ("Echo-Port"), one line per step. */
public class Udp extends MIDlet {
    protected void startApp() {
        try {
            run(Integer.parseInt(getAppProperty("Echo-Port")));
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private static void run(int echo) throws IOException {
        UDPDatagramConnection c
            = (UDPDatagramConnection) Connector.open("datagram://127.0.0.1:" + echo);
        System.out.println("lengths " + c.getNominalLength() + " " + c.getMaximumLength());
        System.out.println("local " + c.getLocalAddress().length() + " " + (c.getLocalPort() > 0));

        Datagram d = c.newDatagram(100);
        System.out.println("new " + d.getAddress() + " " + d.getLength() + " " + d.getOffset());
        d.reset();
        d.writeUTF("hello");
        d.writeInt(42);
        System.out.println("written " + d.getLength());
        c.send(d);
        Datagram r = c.newDatagram(100);
        c.receive(r);
        System.out.println("echo " + r.getAddress() + " " + r.getLength() + " " + r.readUTF() + " "
            + r.readInt());
        r.reset();
        System.out.println("reset " + r.getLength() + " " + r.getOffset());

        // Larger than the buffer: the first bytes, the rest dropped
        byte[] big = new byte[300];
        for (int i = 0; i < big.length; i++) {
            big[i] = (byte) i;
        }
        c.send(c.newDatagram(big, big.length));
        byte[] small = new byte[12];
        Datagram s = c.newDatagram(small, small.length);
        s.setData(small, 2, 10);
        c.receive(s);
        System.out.println("truncated " + s.getLength() + " " + s.getOffset() + " " + small[2] + " "
            + small[11]);

        // An offset and a length inside a larger buffer: only that range goes
        byte[] framed = { 9, 9, 1, 2, 3, 9 };
        Datagram f = c.newDatagram(framed, framed.length);
        f.setData(framed, 2, 3);
        c.send(f);
        Datagram g = c.newDatagram(10);
        c.receive(g);
        System.out.println("range " + g.getLength() + " " + g.readByte() + g.readByte()
            + g.readByte());

        String[] addresses = { "datagram://localhost:9", "datagram://no.such.host:9",
            "datagram://127.0.0.1", "http://127.0.0.1:9" };
        for (int i = 0; i < addresses.length; i++) {
            try {
                c.newDatagram(10, addresses[i]);
                System.out.println("address " + addresses[i] + " taken");
            } catch (IllegalArgumentException e) {
                System.out.println("address " + addresses[i] + " refused");
            }
        }
        try {
            c.newDatagram(1001);
            System.out.println("size 1001 taken");
        } catch (IllegalArgumentException e) {
            System.out.println("size 1001 refused");
        }

        UDPDatagramConnection server = (UDPDatagramConnection) Connector.open("datagram://:");
        int port = server.getLocalPort();
        Datagram toServer = c.newDatagram(10, "datagram://127.0.0.1:" + port);
        toServer.writeByte(7);
        c.send(toServer);
        Datagram atServer = server.newDatagram(10);
        server.receive(atServer);
        System.out.println("server " + atServer.getLength() + " " + atServer.readByte() + " "
            + atServer.getAddress().equals("datagram://127.0.0.1:" + c.getLocalPort()));
        server.close();

        c.close();
        try {
            c.send(d);
            System.out.println("send after close taken");
        } catch (IOException e) {
            System.out.println("send after close refused");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
