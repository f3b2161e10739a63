package com.example;

import javax.microedition.lcdui.TextBox;
import javax.microedition.lcdui.TextField;
import javax.microedition.midlet.MIDlet;

/**
 * The calls of TextBox that a MIDlet makes without the user, each printed as "name: answer"
 * (the exception's class name when one is thrown), then "api done".
 */
public class TextBoxApi extends MIDlet {
    private TextBox m_box;

    private interface Call {
        String run();
    }

    private static void say(String name, Call call) {
        String answer;
        try {
            answer = call.run();
        } catch (Throwable t) {
            answer = t.getClass().getName();
        }
        System.out.println(name + ": " + answer);
    }

    protected void startApp() {
        say("numeric refuses letters", new Call() {
            public String run() {
                return "" + new TextBox("t", "12a", 10, TextField.NUMERIC);
            }
        });
        say("too long for its maximum", new Call() {
            public String run() {
                return "" + new TextBox("t", "abcdef", 5, TextField.ANY);
            }
        });
        say("maximum of 0", new Call() {
            public String run() {
                return "" + new TextBox("t", "", 0, TextField.ANY);
            }
        });
        say("unknown constraints", new Call() {
            public String run() {
                return "" + new TextBox("t", "", 5, 6);
            }
        });
        m_box = new TextBox("t", "-12", 10, TextField.NUMERIC);
        say("numeric text", new Call() {
            public String run() {
                return m_box.getString() + " " + m_box.size();
            }
        });
        say("insert refused", new Call() {
            public String run() {
                m_box.insert("x", 1);
                return m_box.getString();
            }
        });
        say("insert clamped", new Call() {
            public String run() {
                m_box.insert("34", 99);
                return m_box.getString();
            }
        });
        say("delete", new Call() {
            public String run() {
                m_box.delete(0, 1);
                return m_box.getString();
            }
        });
        say("delete out of range", new Call() {
            public String run() {
                m_box.delete(3, 5);
                return m_box.getString();
            }
        });
        say("getChars", new Call() {
            public String run() {
                char[] out = new char[8];
                int n = m_box.getChars(out);
                return new String(out, 0, n) + " " + n;
            }
        });
        say("getChars too small", new Call() {
            public String run() {
                return "" + m_box.getChars(new char[2]);
            }
        });
        say("setChars", new Call() {
            public String run() {
                m_box.setChars("x987y".toCharArray(), 1, 3);
                return m_box.getString();
            }
        });
        say("setChars bad range", new Call() {
            public String run() {
                m_box.setChars("12".toCharArray(), 1, 2);
                return m_box.getString();
            }
        });
        say("setChars null", new Call() {
            public String run() {
                m_box.setChars(null, 0, 0);
                return "[" + m_box.getString() + "]";
            }
        });
        say("setMaxSize cuts", new Call() {
            public String run() {
                m_box.setString("123456");
                int granted = m_box.setMaxSize(4);
                return granted + " " + m_box.getString();
            }
        });
        say("setString too long", new Call() {
            public String run() {
                m_box.setString("12345");
                return m_box.getString();
            }
        });
        say("setConstraints clears", new Call() {
            public String run() {
                m_box.setConstraints(TextField.ANY);
                m_box.setString("ab");
                m_box.setConstraints(TextField.NUMERIC | TextField.PASSWORD);
                return "[" + m_box.getString() + "] " + m_box.getConstraints();
            }
        });
        say("decimal", new Call() {
            public String run() {
                TextBox box = new TextBox("t", "-1.5", 10, TextField.DECIMAL);
                box.setString("2.");
                return box.getString();
            }
        });
        say("two points", new Call() {
            public String run() {
                return "" + new TextBox("t", "1.2.3", 10, TextField.DECIMAL);
            }
        });
        say("phone", new Call() {
            public String run() {
                TextBox box = new TextBox("t", "+44*1#", 10, TextField.PHONENUMBER);
                box.setString("12-3");
                return box.getString();
            }
        });
        say("insert null", new Call() {
            public String run() {
                m_box.insert((String) null, 0);
                return m_box.getString();
            }
        });
        System.out.println("api done");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
