package com.example;

import javax.microedition.lcdui.Alert;

/** An alert of the MIDlet's own. */
public class Warning extends Alert {
    public Warning() {
        super("warning");
    }
}
