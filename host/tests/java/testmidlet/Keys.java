// A MIDlet whose game canvas prints every key it is given, with the key's game action and the
// key states it polls at that moment, and every pen call with its point.
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.game.GameCanvas;
import javax.microedition.midlet.MIDlet;

public class Keys extends MIDlet {
    static class KeyCanvas extends GameCanvas {
        KeyCanvas() {
            super(false);
        }

        private void print(String what, int keyCode) {
            int action;
            try {
                action = getGameAction(keyCode);
            } catch (IllegalArgumentException e) {
                action = -1;
            }
            System.out.println("key " + what + " " + keyCode + " action " + action + " states "
                + Integer.toHexString(getKeyStates()));
        }

        protected void keyPressed(int keyCode) {
            print("pressed", keyCode);
        }

        protected void keyReleased(int keyCode) {
            print("released", keyCode);
        }

        protected void keyRepeated(int keyCode) {
            print("repeated", keyCode);
        }

        protected void pointerPressed(int x, int y) {
            System.out.println("pointer pressed " + x + " " + y);
        }

        protected void pointerDragged(int x, int y) {
            System.out.println("pointer dragged " + x + " " + y);
        }

        protected void pointerReleased(int x, int y) {
            System.out.println("pointer released " + x + " " + y);
        }
    }

    protected void startApp() {
        KeyCanvas canvas = new KeyCanvas();
        Display.getDisplay(this).setCurrent(canvas);
        System.out.println("Keys shown, pointer " + canvas.hasPointerEvents() + " motion "
            + canvas.hasPointerMotionEvents() + " size " + canvas.getWidth() + " "
            + canvas.getHeight() + " repeat " + canvas.hasRepeatEvents());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
