package com.mivrel.kivo;

/** A component of focusable children in a column. */
public abstract class KivoListBox extends KivoComponent {
    public native void setFocusedIndex(int index);

    public native int getFocusedIndex();
}
