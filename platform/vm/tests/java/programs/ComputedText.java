
public class ComputedText {
    public static void main(String[] args) {
        System.out.println(Double.toString(1.5) == Double.toString(1.5));
        System.out.println(String.valueOf(0.25f) == String.valueOf(0.25f));
        System.out.println(Double.toString(0.5).intern() == "0.5");
        System.out.println("x".getClass().getName().intern() == "java.lang.String");
        try { Class.forName("no.such.Clazz"); } catch (ClassNotFoundException e) { System.out.println(e.getMessage()); }
        double sum = 0;
        for (int i = 0; i < 3000; i++) sum += Double.toString(i * 0.5).length() + Float.toString(i).length();
        System.out.println(sum);
        System.out.println(Double.MIN_VALUE + " " + Float.MIN_VALUE + " " + Double.MIN_VALUE * 3 + " "
            + Float.MIN_VALUE * 7 + " " + Double.MIN_VALUE * 1000 + " " + 2.2250738585072014E-308);
        System.out.println(Float.parseFloat("1.00000017881393432617187499") + " " + Float.parseFloat("3.4028235e38")
            + " " + Float.parseFloat("1.4e-45") + " " + Float.parseFloat("7.0e-46"));
    }
}