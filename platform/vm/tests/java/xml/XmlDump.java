import java.io.*;
import org.xmlpull.v1.XmlPullParser;

public class XmlDump {
    static final String XML = "<?xml version=\"1.0\"?><root a=\"1\"><item id=\"x\">text &amp; more"
        + "</item><!-- c --><empty/><n:q xmlns:n=\"urn:n\">ns</n:q><![CDATA[<raw>]]></root>";

    static void dump(XmlPullParser p) throws Exception {
        p.setFeature(XmlPullParser.FEATURE_PROCESS_NAMESPACES, true);
        p.setInput(new InputStreamReader(new ByteArrayInputStream(XML.getBytes("UTF-8")), "UTF-8"));
        for (int e = p.getEventType(); e != XmlPullParser.END_DOCUMENT; e = p.next()) {
            StringBuffer line = new StringBuffer(XmlPullParser.TYPES[e]);
            if (e == XmlPullParser.START_TAG) {
                line.append(' ').append(p.getNamespace()).append(':').append(p.getName());
                for (int i = 0; i < p.getAttributeCount(); i++)
                    line.append(' ').append(p.getAttributeName(i)).append('=').append(p.getAttributeValue(i));
            } else if (e == XmlPullParser.END_TAG) {
                line.append(' ').append(p.getName()).append(" depth ").append(p.getDepth());
            } else if (e == XmlPullParser.TEXT) {
                line.append(' ').append(p.getText());
            }
            System.out.println(line.toString());
        }
        try {
            p.setInput(new InputStreamReader(new ByteArrayInputStream("<a><b></a>".getBytes()), "UTF-8"));
            while (p.next() != XmlPullParser.END_DOCUMENT) { }
        } catch (org.xmlpull.v1.XmlPullParserException e) {
            System.out.println("refused at line " + e.getLineNumber());
        }
    }
}
