// The stub Tone compiles against; the test's JAR leaves it out.
package javax.microedition.location;

public class LocationProvider {
    public static LocationProvider getInstance(Object criteria) throws Exception {
        return null;
    }
}
