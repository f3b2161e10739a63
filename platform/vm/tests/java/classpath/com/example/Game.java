package com.example;
public class Game { int score; }
