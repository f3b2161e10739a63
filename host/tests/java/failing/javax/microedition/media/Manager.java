// The stub Tone compiles against; the test's JAR leaves it out.
package javax.microedition.media;

public class Manager {
    public static void playTone(int note, int duration, int volume) throws Exception {
    }
}
