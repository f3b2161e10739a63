package com.example;

import java.io.InputStream;
import java.io.IOException;
import java.io.OutputStream;
import javax.microedition.io.CommConnection;
import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;

/**
 * A round trip over the serial port "Comm-Url" names: says "ready" on the line, waits for the
 * other end's "go" and six bytes (the test reads the terminal's settings meanwhile), and answers
 * how many it read.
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
        // One byte alone, then the rest in as few reads as the line allows
        byte[] got = new byte[9];
        got[0] = (byte) in.read();
        int n = 1;
        while (n < got.length) {
            int r = in.read(got, n, got.length - n);
            if (r < 0) {
                break;
            }
            n += r;
        }
        String text = new String(got, 0, n);
        int end = text.indexOf('\n');
        System.out.println("heard " + text.substring(0, end));
        System.out.println("block " + text.substring(end + 1));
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
