// Loads each named class with the JDK's verifier and prints "ok" or "refused" for it.
public class JdkVerify {
    public static void main(String[] a) throws Exception {
        for (int i = 0; i < a.length; i++) {
            String verdict = "ok";
            try {
                Class.forName(a[i].replace('/', '.'), false, JdkVerify.class.getClassLoader())
                    .getMethods();
            } catch (VerifyError e) {
                verdict = "refused";
            } catch (ClassFormatError e) {
                verdict = "refused";
            }
            System.out.println(verdict);
        }
    }
}
