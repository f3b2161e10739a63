package com.example;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.media.Manager;
import javax.microedition.media.Player;
import javax.microedition.media.control.VideoControl;
import javax.microedition.midlet.MIDlet;

/** The JAR's animated GIF through VideoControl at (20, 20), 40 x 40, on a green Canvas. */
public class Gif extends MIDlet {
    private Player player;

    protected void startApp() {
        Canvas canvas = new Canvas() {
            protected void paint(Graphics g) {
                g.setColor(0x00FF00);
                g.fillRect(0, 0, getWidth(), getHeight());
            }
        };
        Display.getDisplay(this).setCurrent(canvas);
        try {
            player = Manager.createPlayer(getClass().getResourceAsStream("/anim.gif"), "image/gif");
            player.realize();
            VideoControl video = (VideoControl) player.getControl("VideoControl");
            video.initDisplayMode(VideoControl.USE_DIRECT_VIDEO, canvas);
            video.setDisplayLocation(20, 20);
            video.setDisplaySize(40, 40);
            video.setVisible(true);
            player.setLoopCount(-1);
            player.start();
            System.out.println("showing " + video.getSourceWidth() + "x" + video.getSourceHeight()
                    + " " + player.getContentType());
        } catch (Throwable e) {
            System.out.println("failed " + e);
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        if (player != null) {
            player.close();
        }
    }
}
