package c1; public class X extends F { }
