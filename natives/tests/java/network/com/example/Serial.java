package com.example;

import java.io.InputStream;
import java.io.IOException;
import java.io.OutputStream;
import javax.microedition.io.CommConnection;
import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;

/**
 * A round trip over the serial port "Comm-Url" names: says "ready" on the line, waits for the
 * other end's "go" (the test reads the terminal's settings meanwhile), answers what it reads.
 */
public class Serial extends MIDlet {
    protected void startApp() {
        try {
            run(getAppProperty("Comm-Url"));
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private static String line(InputStream in) throws IOException {
        StringBuffer text = new StringBuffer();
        for (int c; (c = in.read()) != -1 && c != '\n';) {
            text.append((char) c);
        }
        return text.toString();
    }

    private static void run(String url) throws IOException {
        String[] refused = { "comm:COM99", "comm:/dev/null", "comm:COM1;parity=mark" };
        for (int i = 0; i < refused.length; i++) {
            try {
                Connector.open(refused[i]).close();
                System.out.println("open " + refused[i] + " taken");
            } catch (IOException e) {
                System.out.println("open " + refused[i] + " refused");
            } catch (IllegalArgumentException e) {
                System.out.println("open " + refused[i] + " refused");
            }
        }
        CommConnection c = (CommConnection) Connector.open(url);
        System.out.println("baud " + c.getBaudRate());
        InputStream in = c.openInputStream();
        OutputStream out = c.openOutputStream();
        out.write("ready\n".getBytes());
        out.flush();
        System.out.println("heard " + line(in));
        byte[] block = new byte[64];
        int n = in.read(block, 0, block.length);
        System.out.println("block " + new String(block, 0, n));
        out.write(("got " + n + "\n").getBytes());
        System.out.println("was " + c.setBaudRate(9600) + " now " + c.getBaudRate());
        c.close();
        try {
            out.write(1);
            System.out.println("write after close taken");
        } catch (IOException e) {
            System.out.println("write after close refused");
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
