package demo;

import javax.microedition.lcdui.Display;
import javax.microedition.midlet.MIDlet;

/** The demo suite's MIDlet: shows the scene canvas until the handset ends it. */
public class Demo extends MIDlet {
    private SceneCanvas m_canvas;

    protected void startApp() {
        if (m_canvas == null) {
            m_canvas = new SceneCanvas();
        }
        Display.getDisplay(this).setCurrent(m_canvas);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    /** The scene, for a caller that wants to watch it. */
    public SceneCanvas getCanvas() {
        return m_canvas;
    }
}
