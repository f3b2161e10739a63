public class Xpp3 {
    public static void main(String[] a) throws Exception {
        XmlDump.dump(new org.xmlpull.mxp1.MXParser());
    }
}
