package c4; public class A extends B { }
