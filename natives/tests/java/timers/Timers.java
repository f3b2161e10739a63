import java.util.Timer;
import java.util.TimerTask;

/** Tasks of one Timer run in the order of their times; a repeating task runs until cancelled. */
public class Timers {
    static final StringBuffer order = new StringBuffer();

    static TimerTask named(final String name) {
        return new TimerTask() {
            public void run() {
                synchronized (order) {
                    order.append(name).append(' ');
                    order.notifyAll();
                }
            }
        };
    }

    public static void main(String[] args) throws Exception {
        Timer timer = new Timer();
        timer.schedule(named("c"), 90);
        timer.schedule(named("a"), 10);
        timer.schedule(named("b"), 50);
        final int[] ticks = new int[1];
        TimerTask repeat = new TimerTask() {
            public void run() {
                synchronized (order) {
                    if (++ticks[0] == 3) {
                        cancel();
                    }
                    order.notifyAll();
                }
            }
        };
        timer.scheduleAtFixedRate(repeat, 0, 5);
        TimerTask never = named("never");
        timer.schedule(never, 5000);
        System.out.println("cancel pending " + never.cancel() + " again " + never.cancel());
        try {
            timer.schedule(repeat, 1);
        } catch (IllegalStateException e) {
            System.out.println("rescheduling refused");
        }
        synchronized (order) {
            while (order.toString().indexOf('c') < 0 || ticks[0] < 3) {
                order.wait();
            }
        }
        timer.cancel();
        try {
            timer.schedule(named("late"), 1);
        } catch (IllegalStateException e) {
            System.out.println("cancelled timer refuses");
        }
        synchronized (order) {
            System.out.println("order " + order.toString().trim() + " ticks " + ticks[0]);
        }
    }
}
