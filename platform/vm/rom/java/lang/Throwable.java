package java.lang;

/**
 * The root of everything thrown. The core records the stack in backtrace when the throwable
 * is made and prints it on request.
 */
public class Throwable {
    private String detailMessage;
    private transient Object backtrace;

    public Throwable() {
        fillInStackTrace();
    }

    public Throwable(String message) {
        fillInStackTrace();
        detailMessage = message;
    }

    public String getMessage() {
        return detailMessage;
    }

    public String toString() {
        String message = getMessage();
        String name = getClass().getName();
        return message != null ? name + ": " + message : name;
    }

    public void printStackTrace() {
        printStackTrace0(toString());
    }

    private native void fillInStackTrace();

    /** Prints the first line, then the frames recorded in backtrace, one "\tat ..." line each. */
    private native void printStackTrace0(String firstLine);
}
