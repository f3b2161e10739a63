package com.example;

import javax.microedition.lcdui.Image;
import javax.microedition.midlet.MIDlet;

/**
 * Decodes /big.png and drops it, three times, then takes an array of all the heap that was free
 * before the first decode but 192 KB: the run ends normally when it fits, with exit code 2 at an
 * OutOfMemoryError.
 */
public class PngKeep extends MIDlet {
    protected void startApp() {
        Runtime runtime = Runtime.getRuntime();
        System.gc();
        long before = runtime.freeMemory();
        System.out.println("pngkeep: free " + before + " before");
        try {
            for (int round = 0; round < 3; round++) {
                Image image = Image.createImage("/big.png");
                if (image.getWidth() != 300) {
                    System.exit(3);
                }
                image = null;
                System.gc();
                System.out.println("pngkeep: free " + runtime.freeMemory() + " of "
                    + runtime.totalMemory());
            }
            byte[] room = new byte[(int) before - 192 * 1024];
            room[room.length - 1] = 1;
        } catch (OutOfMemoryError e) {
            System.out.println("pngkeep: " + e);
            System.exit(2);
        } catch (java.io.IOException e) {
            System.out.println("pngkeep: " + e);
            System.exit(4);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
