package com.example;

import java.io.IOException;
import javax.microedition.io.ConnectionNotFoundException;
import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;

/**
 * Measures the heap left to it as its constructor runs; startApp ends the run normally when at
 * least "Room-Free" bytes were free then, else with exit code 2. With "Room-FirstUse" it first
 * uses eight classes, each with under 1.5 KB left at the top of a heap full of garbage, and
 * ends with exit code 3 when one fails. With "Room-Connect" it opens that name and ends with exit
 * code 4 unless the open throws ConnectionNotFoundException.
 */
public class Room extends MIDlet {
    private final long free;

    public Room() {
        free = Runtime.getRuntime().freeMemory();
        System.out.println("room: free " + free + " of " + Runtime.getRuntime().totalMemory());
    }

    static Object junk;

    static void fill() {
        Runtime runtime = Runtime.getRuntime();
        for (int i = 0; i < 1000000 && runtime.freeMemory() > 1400; i++) {
            junk = new byte[40];
        }
        junk = null;
    }

    static int use(int k) {
        switch (k) {
        case 0: return new Object() { public int hashCode() { return 10; } }.hashCode();
        case 1: return new Object() { public int hashCode() { return 11; } }.hashCode();
        case 2: return new Object() { public int hashCode() { return 12; } }.hashCode();
        case 3: return new Object() { public int hashCode() { return 13; } }.hashCode();
        case 4: return new Object() { public int hashCode() { return 14; } }.hashCode();
        case 5: return new Object() { public int hashCode() { return 15; } }.hashCode();
        case 6: return new Object() { public int hashCode() { return 16; } }.hashCode();
        default: return new Object() { public int hashCode() { return 17; } }.hashCode();
        }
    }

    protected void startApp() {
        String name = getAppProperty("Room-Connect");
        if (name != null) {
            try {
                Connector.open(name);
                System.exit(4);
            } catch (ConnectionNotFoundException e) {
                // no protocol serves it yet
            } catch (IOException e) {
                System.exit(4);
            }
        }
        if (getAppProperty("Room-FirstUse") != null) {
            for (int k = 0; k < 8; k++) {
                fill();
                try {
                    if (use(k) != 10 + k) {
                        System.exit(3);
                    }
                } catch (Throwable t) {
                    System.exit(3);
                }
            }
        }
        if (free >= Long.parseLong(getAppProperty("Room-Free"))) {
            notifyDestroyed();
        } else {
            System.exit(2);
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
