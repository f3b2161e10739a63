public class Evil { public static void main(String[] a) { java.lang.Fake.f(); } }
