package com.example;

import javax.microedition.midlet.MIDlet;

/**
 * Compares System.currentTimeMillis with the platform's clock that the test read before the
 * start ("Clock-From") and the slack it allows ("Clock-Slack"): ends normally when it lies
 * between, by an exception otherwise.
 */
public class Clock extends MIDlet {
    protected void startApp() {
        long now = System.currentTimeMillis();
        long from = Long.parseLong(getAppProperty("Clock-From"));
        long slack = Long.parseLong(getAppProperty("Clock-Slack"));
        if (now < from || now > from + slack) {
            throw new IllegalStateException("clock " + now + " outside " + from);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
