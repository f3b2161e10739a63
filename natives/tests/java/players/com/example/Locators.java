package com.example;

import javax.microedition.media.Manager;
import javax.microedition.media.MediaException;
import javax.microedition.media.Player;
import javax.microedition.midlet.MIDlet;

/**
 * Media locators against the suite's permissions: a file locator needs the file read
 * permission, an http one the http permission; a capture locator is no device this system has.
 * One line a locator: "allowed", "refused" (SecurityException) or "unserved" (MediaException).
 */
public class Locators extends MIDlet {
    protected void startApp() {
        try {
            System.out.println("file " + open("file:///root1/music/tone.mp3"));
            System.out.println("http " + open("http://127.0.0.1:9/tone.mp3"));
            System.out.println("capture " + open("capture://audio"));
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
        System.out.println("done");
        notifyDestroyed();
    }

    private static String open(String locator) throws java.io.IOException {
        try {
            Player player = Manager.createPlayer(locator);
            player.close();
            return "allowed";
        } catch (SecurityException e) {
            return "refused";
        } catch (MediaException e) {
            return "unserved";
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
