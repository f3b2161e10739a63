
import java.util.Hashtable;
import java.util.Vector;
interface Shape { double area(); String NAME = "shape"; }
abstract class Base implements Shape {
    static { System.out.println("Base <clinit>"); }
    static int created = Shape.NAME.length();
    Base() { created++; }
    public String toString() { return name() + ":" + area(); }
    abstract String name();
}
class Square extends Base {
    static { System.out.println("Square <clinit> " + created); }
    private final double side;
    Square(double side) { this.side = side; }
    public double area() { return side * side; }
    String name() { return "square"; }
}
class Circle extends Base {
    static { System.out.println("Circle <clinit>"); }
    public double area() { return 3; }
    String name() { return "circle"; }
    public String toString() { return "round " + super.toString(); }
}
class Lazy { static { System.out.println("Lazy <clinit>"); } static final int K = 5; static int v = 6; }
class Oops extends RuntimeException { Oops(String m) { super(m); } }
public class Objects {
    static int depth(int n) { if (n == 0) throw new Oops("bottom"); return depth(n - 1) + 1; }
    static int finallyValue() { try { return 1; } finally { System.out.println("finally"); } }
    public static void main(String[] args) {
        System.out.println("main " + args.length + " " + args[1]);
        System.out.println(Lazy.K);
        System.out.println(Lazy.v);
        Shape[] shapes = { new Square(2), new Circle(), new Square(0.5) };
        for (int i = 0; i < shapes.length; i++) System.out.println(shapes[i] + " " + (shapes[i] instanceof Square));
        System.out.println(Base.created);
        try { depth(20); } catch (Oops e) { System.out.println("caught " + e.getMessage()); }
        System.out.println(finallyValue());
        try { Object o = "x"; Integer i = (Integer) o; } catch (ClassCastException e) { System.out.println("cast"); }
        try { int[] a = new int[2]; a[2] = 1; } catch (ArrayIndexOutOfBoundsException e) { System.out.println("bounds"); }
        try { Object[] a = new String[1]; a[0] = new Object(); } catch (ArrayStoreException e) { System.out.println("store"); }
        try { int[] a = new int[-1]; } catch (NegativeArraySizeException e) { System.out.println("negative"); }
        try { String n = null; n.length(); } catch (NullPointerException e) { System.out.println("null"); }
        try { throw new Error("plain"); } catch (Throwable t) { System.out.println(t.getMessage()); }
        int[][][] cube = new int[2][3][4];
        cube[1][2][3] = 7;
        System.out.println(cube[1][2][3] + cube[0].length + cube[1][1].length);
        char[] chars = "hello".toCharArray();
        System.arraycopy(chars, 0, chars, 1, 4);
        System.out.println(new String(chars) + " " + "a,b".indexOf(',') + " " + "Mixed".toUpperCase());
        StringBuffer text = new StringBuffer();
        for (int i = 0; i < 20; i++) text.append(i).append(i % 2 == 0 ? '+' : '-');
        System.out.println(text.toString() + " " + text.length());
        String key = args[0];
        switch (key.length()) { case 1: System.out.println("one"); break; case 3: System.out.println("three"); break; default: System.out.println("other"); }
        switch (key.charAt(0)) { case 'a': System.out.println("a"); break; case 'o': System.out.println("o"); break; case 'z': break; }
        Vector v = new Vector();
        Hashtable h = new Hashtable();
        for (int i = 0; i < 50; i++) { v.addElement(new Integer(i)); h.put("k" + i, new Integer(i * i)); }
        System.out.println(v.size() + " " + v.elementAt(33) + " " + h.get("k7") + " " + h.size());
        System.out.println("interned " + ("ab" + key.length()).intern().equals("ab3"));
        Class c = shapes[0].getClass();
        System.out.println(c.getName() + " " + c.isInstance(shapes[2]));
    }
}