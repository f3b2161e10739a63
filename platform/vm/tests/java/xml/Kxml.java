import java.io.*;

public class Kxml {
    public static void main(String[] a) throws Exception {
        XmlDump.dump(new org.kxml2.io.KXmlParser());
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        org.kxml2.io.KXmlSerializer out = new org.kxml2.io.KXmlSerializer();
        out.setOutput(new OutputStreamWriter(bytes, "UTF-8"));
        out.startDocument("UTF-8", null);
        out.startTag(null, "list").attribute(null, "n", "2");
        out.startTag(null, "e").text("a < b & c").endTag(null, "e");
        out.startTag(null, "e").endTag(null, "e");
        out.endTag(null, "list");
        out.endDocument();
        System.out.println(new String(bytes.toByteArray(), "UTF-8"));
    }
}
