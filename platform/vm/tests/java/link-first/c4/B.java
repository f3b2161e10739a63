package c4; public class B { }
