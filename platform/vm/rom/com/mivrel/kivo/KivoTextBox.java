package com.mivrel.kivo;

/** The native text editor that a text component hands its text to while the user edits. */
public class KivoTextBox {
}
