package demo;

/**
 * The demo as a test watches it: once its first frame is on the screen it pauses (the test
 * reads the screen then, resumes it and sends the right key), and once the ball has moved and the
 * next frame is painted it ends.
 */
public class DemoFrames extends Demo {
    private boolean m_watching;

    protected void startApp() {
        super.startApp();
        if (m_watching) {
            return; // the resume
        }
        m_watching = true;
        final SceneCanvas canvas = getCanvas();
        new Thread() {
            public void run() {
                while (canvas.getFrames() == 0) {
                    Thread.yield(); // the UI event thread paints on its repaint event
                }
                int x = canvas.getBallX();
                notifyPaused();
                while (canvas.getBallX() == x || canvas.getFrames() < 2) {
                    Thread.yield();
                }
                notifyDestroyed();
            }
        }.start();
    }
}
