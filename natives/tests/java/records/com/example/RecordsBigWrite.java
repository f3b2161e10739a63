package com.example;

/** Writes the large store of RecordsBig, then reads it back. */
public class RecordsBigWrite {
    public static void main(String[] args) throws Exception {
        RecordsBig.run(true);
    }
}
