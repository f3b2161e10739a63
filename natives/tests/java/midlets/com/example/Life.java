package com.example;

import javax.microedition.midlet.MIDlet;

/** Does nothing of its own: the host drives it through pause, resume and destroy. */
public class Life extends MIDlet {
    protected void startApp() {
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
