package com.example;
public class Base {
  public int a; protected byte b; long c; Object d;
  public static final int S = 7;
  static final long L = 1234567890123L;
  static final double D = 2.5;
  public static final String T = "hi";
  static Object keep;
  public String toString() { return "base"; }
}
