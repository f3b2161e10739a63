// A MIDlet whose game canvas prints every key it is given, with the key's game action and the
// key states it polls at that moment.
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
