package com.example;
public class Game extends Base implements Runnable {
  char c; Object d;
  public void run() { a = 1; }
}
