package com.example;

import com.mivrel.security.UserConfirmDialog;
import javax.microedition.midlet.MIDlet;

/** Prints the caller kind a permission check sees inside startApp and outside any MIDlet call. */
public class CallerKind extends MIDlet {
    protected void startApp() {
        System.out.println("caller kind in startApp " + UserConfirmDialog.nativeGetCallerKind());
        new Thread() {
            public void run() {
                int kind = UserConfirmDialog.nativeGetCallerKind();
                System.out.println("caller kind in a thread " + kind);
            }
        }.start();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
