package com.example;

import javax.microedition.midlet.MIDlet;

/** Ends its run the way its "Ends-How" attribute says. */
public class Ends extends MIDlet {
    protected void startApp() {
        String how = getAppProperty("Ends-How");
        if ("throw".equals(how)) {
            throw new IllegalStateException("from startApp");
        } else if ("exit".equals(how)) {
            System.exit(2);
        } else if ("busy".equals(how)) {
            long n = 0;
            while (n >= 0) {
                n++;
            }
        } else if ("sleep".equals(how)) {
            try {
                Thread.sleep(1000000L);
            } catch (InterruptedException e) {
                // a kill leaves without it
            }
        } else if ("nap".equals(how)) {
            try {
                Thread.sleep(300L);
            } catch (InterruptedException e) {
                // not interrupted here
            }
        } else if ("destroy".equals(how)) {
            notifyDestroyed();
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
