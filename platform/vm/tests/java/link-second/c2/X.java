package c2; public class X extends I { }
