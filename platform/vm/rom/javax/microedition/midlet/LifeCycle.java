package javax.microedition.midlet;

import com.mivrel.display.DisplayManager;
import com.mivrel.micro.event.ProcessEventHandler;
import com.mivrel.micro.event.ProcessEventThread;
import javax.microedition.lcdui.UiEventThread;

/** The running MIDlet's life cycle: its start, and the process events the host posts. */
public final class LifeCycle {
    private static final int PAUSE = 11;
    private static final int RESUME_VM = 12;
    private static final int DESTROY = 13;
    private static final int COMMAND = 100;
    private static final int COMMAND_RESUME = 100;
    private static final int COMMAND_PAUSE = 103;
    private static final int PAUSE_REQUEST = 32;
    private static final int DESTROY_REQUEST = 64;

    private static MIDlet s_midlet;
    private static int s_beforeStart; // a pause or destroy asked for while startApp ran

    private LifeCycle() {
    }

    static void start(String className) throws Exception {
        DisplayManager.initialize();
        // The queues exist before the MIDlet is made, so that its first events reach them
        new ProcessEventThread().startAndWait();
        new UiEventThread().startAndWait();
        MIDlet.nativeInitializeDisplay();
        MIDlet midlet = (MIDlet) Class.forName(className).newInstance();
        s_midlet = midlet;
        MIDlet.initialize();
        // A refused start has posted its pause, whose event suspends the VM until the host resumes
        midlet.startAppWrap();
        int pending = s_beforeStart;
        s_beforeStart = 0;
        if (pending != 0) {
            processEvent(pending, 0);
        }
    }

    /** The running MIDlet, null before it is made. */
    public static MIDlet current() {
        return s_midlet;
    }

    /** A process event {code, argument}, on the process-event thread. */
    public static void processEvent(int code, int argument) throws Exception {
        MIDlet midlet = s_midlet;
        if (code == RESUME_VM) {
            ProcessEventHandler.nativeResumeVm();
            return;
        }
        boolean pause = code == PAUSE || (code == COMMAND && argument == COMMAND_PAUSE);
        if (midlet == null || midlet.state() == MIDlet.LOADED) {
            if (code == DESTROY) {
                s_beforeStart = DESTROY;
            } else if (pause && s_beforeStart == 0) {
                s_beforeStart = PAUSE;
            }
            return;
        }
        if (pause) {
            if (midlet.state() == MIDlet.ACTIVE) {
                // the services layer answers the MIDlet's pause with a further pause event,
                // which suspends the VM
                midlet.pauseAppWrap();
            } else if (midlet.state() == MIDlet.PAUSED) {
                MIDlet.nativeStateCallbackToApp(PAUSE_REQUEST, false);
                ProcessEventHandler.nativeSuspendVm();
            }
        } else if (code == COMMAND && argument == COMMAND_RESUME) {
            if (midlet.state() == MIDlet.PAUSED) {
                midlet.startAppWrap();
            }
        } else if (code == DESTROY) {
            midlet.destroyAppWrap(true);
            MIDlet.nativeStateCallbackToApp(DESTROY_REQUEST, false);
            destroyed(midlet);
        }
    }

    static void destroyed(MIDlet midlet) {
        if (midlet.state() == MIDlet.DESTROYED) {
            return;
        }
        midlet.setState(MIDlet.DESTROYED);
        MIDlet.nativeNotifyAppStopped(true);
        MIDlet.nativeSystemExit(0);
    }
}
