package com.mivrel.security.midp20;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoConfirm;
import com.mivrel.security.DefaultPermission;
import com.mivrel.security.UserConfirmDialog;

/**
 * The confirmation dialog over the toolkit's dialog component: the question of a permission,
 * shown over the whole screen with the interaction modes its settings allow, answered by the
 * user's choice and the OK soft key. Runs on the dialog event thread.
 */
public final class UserConfirmDialogImpl extends UserConfirmDialog {
    // The events of the dialog's queues, by their first word, and the ids that concern it
    private static final int EVENT_KEY = 0;
    private static final int EVENT_POINTER = 1;
    private static final int EVENT_GUI = 2;
    private static final int QUESTION = 0x7F001;
    private static final int GUI_REPAINT_COMPONENT = 0x10000;
    private static final int GUI_REPAINT_SCREEN = 0x10002;
    private static final int GUI_VALUE_CHANGED = 0x10009;
    private static final int QG_MODE_ONESHOT = 4;
    private static final int MODE_MASK = 0xF;

    // Key kinds: pressed, released, repeated, clicked (after the release)
    private static final int KEY_PRESSED = 0;
    private static final int KEY_CLICKED = 3;

    private static KivoConfirm s_dialog;
    // The key rows pressed since the dialog showed
    private static final boolean[] s_pressed = new boolean[64];

    /** An event of the dialog's queues, its words from 0. */
    static void dispatch(int[] event, int count) {
        if (count >= 3 && event[0] == EVENT_KEY) {
            int kind = event[1];
            int row = event[2];
            if (s_dialog == null || row < 0 || row >= s_pressed.length) {
                return;
            }
            // A key pressed before the dialog showed (the one that ran the asking command, say)
            // ends its stroke without answering
            if (kind == KEY_PRESSED) {
                s_pressed[row] = true;
            } else if (!s_pressed[row]) {
                return;
            } else if (kind == KEY_CLICKED) {
                s_pressed[row] = false;
            }
            s_dialog.processKeyEvent(kind, row, (char) 0);
        } else if (count >= 5 && event[0] == EVENT_POINTER) {
            if (s_dialog != null) {
                s_dialog.processPointerEvent(event[1], event[2], event[3], event[4]);
            }
        } else if (count >= 10 && event[0] == EVENT_GUI) {
            try {
                guiEvent(event);
            } finally {
                // The words: 2, component, kind, event id, four parameters, first word, response
                nativeRespond(event[1], 0, event[2], event[4], event[5], event[6], event[7],
                        event[3], event[9]);
            }
        }
    }

    private static void guiEvent(int[] event) {
        int id = event[3];
        if (id == QUESTION) {
            show(event[4]);
        } else if (s_dialog == null || event[1] != s_dialog.getHandle()) {
            return;
        } else if (id == GUI_REPAINT_COMPONENT || id == GUI_REPAINT_SCREEN) {
            paint();
        } else if (id == GUI_VALUE_CHANGED) {
            answer(event[4] != 0, event[5]);
        }
    }

    // The question of the permission at index, with the modes its settings allow
    private static void show(int index) {
        KivoConfirm dialog = new KivoConfirm(KivoComponent.AS_CONFIRM);
        String title = DefaultPermission.nativeGetTitle(index);
        if (title != null) {
            dialog.setTitle(title);
        }
        String message = DefaultPermission.nativeGetMessage(index, "");
        if (message != null) {
            dialog.setMessage(message);
        }
        dialog.setTextOk("OK");
        dialog.setTextCancel("Cancel");
        dialog.setTextChoices(false, "Allow and don't ask again", "Allow for this session",
                "No for this session", "Allow and ask me next time", "Not now", "Never");
        dialog.setPermissionIndex(index);
        dialog.setDialogType(0);
        dialog.setInteractionModes(DefaultPermission.nativeGetInteractionModes(index));
        // The mode the settings give the permission now is the one chosen at first
        dialog.setInitialInteractionMode(DefaultPermission.nativeGetState(index) & MODE_MASK);
        dialog.setOkKeyPos(nativeGetLeftKeyPosition());
        dialog.setCancelKeyPos(nativeGetRightKeyPosition());
        dialog.setLocation(0, 0);
        dialog.setSize(dialog.getPreferredWidth(), dialog.getPreferredHeight());
        int graphics = KivoComponent.getGraphics();
        KivoConfirm.setShown(true);
        for (int i = 0; i < s_pressed.length; ++i) {
            s_pressed[i] = false;
        }
        s_dialog = dialog;
        dialog.show(graphics);
        dialog.setState(3);
        paint();
    }

    private static void paint() {
        KivoConfirm dialog = s_dialog;
        if (dialog == null) {
            return;
        }
        nativeLockScreen();
        try {
            dialog.paint(KivoComponent.getGraphics());
        } finally {
            nativeUnlockScreen();
        }
    }

    private static void answer(boolean allowed, int mode) {
        KivoConfirm dialog = s_dialog;
        s_dialog = null;
        dialog.hide();
        dialog.delete();
        KivoConfirm.setShown(false);
        nativeAnswer(allowed, allowed || mode != 0 ? mode : QG_MODE_ONESHOT);
        // The screen under the dialog comes back
        nativePostShowNotify();
    }

    private static native void nativeAnswer(boolean allowed, int mode);

    public static native void nativeExitVm();

    public static native int nativeGetLeftKeyPosition();

    public static native int nativeGetRightKeyPosition();

    public static native int[] nativeGetOrderTable();

    public static native void nativeRespond(int component, int unused, int kind, int param1,
            int param2, int param3, int param4, int eventId, int response);

    public static native void nativeLockScreen();

    public static native void nativeUnlockScreen();

    public static native void nativePostCancelEvent();

    public static native void nativePostShowNotify();

    public static native void nativePostHideNotify();

    public static native void nativeClearRect(int graphics, int x, int y, int width, int height);

    public static native boolean nativeSetFullScreenMode(boolean on);

    public static native boolean nativeIsFullScreenMode();

    public static native boolean nativeIsTrustedSuite();
}
