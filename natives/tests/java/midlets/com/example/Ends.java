package com.example;

import javax.microedition.midlet.MIDlet;
import javax.microedition.midlet.MIDletStateChangeException;

/** Ends its run the way its "Ends-How" attribute says. */
public class Ends extends MIDlet {
    private boolean m_refused;

    protected void startApp() throws MIDletStateChangeException {
        String how = getAppProperty("Ends-How");
        if ("refuse".equals(how)) {
            // Not now at the first start; the resume after it ends the MIDlet
            if (!m_refused) {
                m_refused = true;
                throw new MIDletStateChangeException("not now");
            }
            notifyDestroyed();
        } else if ("throw".equals(how)) {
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
