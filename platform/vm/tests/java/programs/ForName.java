// Class.forName tells a class that is nowhere from one that exists but cannot be used.
public class ForName {
    static class Broken {
        static int value = 1 / Integer.parseInt("0");
    }

    static String attempt(String name) {
        try {
            return Class.forName(name).getName();
        } catch (Throwable t) {
            return t.getClass().getName();
        }
    }

    public static void main(String[] args) {
        try {
            System.out.println(Broken.value);
        } catch (Throwable t) {
            System.out.println("initialiser failed");
        }
        String[] names = { "ForName$Broken", "ForName$Broken", "NoSuchClass", "java.lang.String",
            "java/lang/String", "java.util.Vector", "[Ljava.lang.String;", "[Q", "" };
        for (int i = 0; i < names.length; i++) {
            System.out.println(names[i] + " -> " + attempt(names[i]));
        }
        System.err.println("done, on the error stream");
    }
}
