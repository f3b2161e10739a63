package test; public class SubPort extends Port { public Object extra; }
