package c5; public class X extends M { }
