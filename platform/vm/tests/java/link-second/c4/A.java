package c4; public class A { }
