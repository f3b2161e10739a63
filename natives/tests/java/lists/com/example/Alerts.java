package com.example;

import javax.microedition.lcdui.Alert;
import javax.microedition.lcdui.AlertType;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/**
 * Shows an alert of a 500 ms timeout before a list; prints "alert shown" while the alert is
 * current and "next shown" once the display came to the list by itself.
 */
public class Alerts extends MIDlet {
    protected void startApp() {
        final Display display = Display.getDisplay(this);
        final List next = new List("Next", List.IMPLICIT, new String[] { "After" }, null);
        Alert alert = new Alert("Note", "Saved", null, AlertType.INFO);
        alert.setTimeout(500);
        display.setCurrent(alert, next);
        System.out.println(display.getCurrent() == alert ? "alert shown" : "alert not shown");
        new Thread() {
            public void run() {
                while (display.getCurrent() != next) {
                    try {
                        Thread.sleep(50);
                    } catch (InterruptedException e) {
                        return;
                    }
                }
                System.out.println("next shown");
            }
        }.start();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
