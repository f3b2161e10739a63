package com.mivrel.security;

/** A permission's settings in the suite store: its state, interaction modes and texts. */
public class DefaultPermission {
    // State bits
    public static final int MODE_MASK = 0x00F;
    public static final int ANSWERED_YES = 0x010;
    public static final int TEST_AUTOMATION = 0x100;
    public static final int NOT_GRANTED = 0x400;
    // Interaction modes
    public static final int BLANKET = 1;
    public static final int SESSION = 2;
    public static final int ONESHOT = 4;
    public static final int NEVER = 8;
    /** nativeSetState's answer when the user must choose between two exclusive groups. */
    public static final int EXCLUSIVE_CHOICE = 2;

    protected final int index;

    public DefaultPermission(int index) {
        this.index = index;
    }

    public int getState() {
        return nativeGetState(index);
    }

    public int getInteractionModes() {
        return nativeGetInteractionModes(index);
    }

    public static native int nativeGetState(int index);

    public static native int nativeSetState(int index, int state);

    public static native int nativeGetInteractionModes(int index);

    public static native String nativeGetMessage(int index, String arguments);

    public static native String nativeGetTitle(int index);

    public static native String nativeGetAlertMessage(int index);

    public static native String nativeGetAlertTitle(int index);

    public static native void nativeGetExclusiveChoices(String[] out);

    public static native int nativeSetExclusiveChoice(int choice);

    public static native int nativeBeginModifyStates();

    public static native int nativeEndModifyStates();
}
