package com.mivrel.kivo;

/** A list box of items, each a text, an image and a selection. */
public abstract class KivoList extends KivoListBox {
    public native void insertItem(int index);

    public native void removeItem(int index);

    public native void setFont(int index, int font);

    public native void setImage(int index, int image);

    public native void setOffScreen(int index, int surface);

    public native void setSelected(int index, boolean selected);

    public native boolean isSelected(int index);

    public native void setText(int index, String text);

    public native void setTitle(String title);

    public native int getSize();

    public native int getSelectedIndex();

    public native int getWrapPolicy();

    public native void setWrapPolicy(int policy);

    public static native int getPrefImageWidth();

    public static native int getPrefImageHeight();
}
