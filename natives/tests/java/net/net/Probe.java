package net;

import javax.microedition.midlet.MIDlet;

/** A MIDlet that runs its probe on a thread of its own, prints what it finds and ends. */
public abstract class Probe extends MIDlet implements Runnable {
    protected abstract void probe() throws Exception;

    protected void startApp() {
        new Thread(this).start();
    }

    public void run() {
        try {
            probe();
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("end");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    protected int port(String name) {
        return Integer.parseInt(getAppProperty(name));
    }

    /** The bytes the peer serves: (i * 7 + 3) mod 251. */
    protected static boolean isBody(byte[] bytes, int length) {
        for (int i = 0; i < length; i++) {
            if ((bytes[i] & 0xFF) != (i * 7 + 3) % 251) {
                return false;
            }
        }
        return true;
    }

    protected static byte[] readAll(java.io.InputStream in) throws java.io.IOException {
        java.io.ByteArrayOutputStream all = new java.io.ByteArrayOutputStream();
        byte[] piece = new byte[700];
        for (int n; (n = in.read(piece, 0, piece.length)) != -1;) {
            all.write(piece, 0, n);
        }
        return all.toByteArray();
    }
}
