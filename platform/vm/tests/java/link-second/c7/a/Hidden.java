package c7.a; public class Hidden { }
