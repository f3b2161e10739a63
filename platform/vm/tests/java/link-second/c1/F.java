package c1; public class F { }
