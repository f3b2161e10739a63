package com.mivrel.kivo;

/** The text of an editable component, held by the toolkit. */
public abstract class KivoTextInput extends KivoComponent {
    public native void setText(String text);

    public native void setInputModeText(String text);

    public native void setTitle(String title);

    public native void insertText(String text, int position);

    public native void deleteText(int position, int count);

    public native int setMaxSize(int size);

    public native void setCaretPosition(int position);

    public native String getText();

    public native int getTextLength();

    public native int getMaxSize();

    public native int getCaretPosition();

    public native int getConstraints();

    public native boolean isPassword();

    public native boolean isPredictive();

    public native boolean isSensitive();

    public native boolean isEditable();

    public native int getCapitalMode();

    public native boolean isAllowedLineBreak();

    public native void setConstraints(int constraints);

    public native void setPassword(boolean password);

    public native void setPredictive(boolean predictive);

    public native void setSensitive(boolean sensitive);

    public native void setEditable(boolean editable);

    public native void setCapitalMode(int mode);

    public native void setAllowedLineBreak(boolean allowed);

    public static native boolean verifyString(String text, int constraints);
}
