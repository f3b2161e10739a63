package c2; public class I { }
