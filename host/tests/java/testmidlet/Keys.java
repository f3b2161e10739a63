// A MIDlet whose canvas prints every key it is given.
import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

public class Keys extends MIDlet {
    static class KeyCanvas extends Canvas {
        protected void paint(Graphics g) {
        }

        protected void keyPressed(int keyCode) {
            System.out.println("key pressed " + keyCode);
        }

        protected void keyReleased(int keyCode) {
            System.out.println("key released " + keyCode);
        }

        protected void keyRepeated(int keyCode) {
            System.out.println("key repeated " + keyCode);
        }
    }

    protected void startApp() {
        Display.getDisplay(this).setCurrent(new KeyCanvas());
        System.out.println("Keys shown");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
