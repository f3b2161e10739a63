package c2; public interface I { }
