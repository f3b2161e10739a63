package test; public class Port { public int id; protected native void finalize(); }
