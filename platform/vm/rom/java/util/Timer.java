package java.util;

/**
 * Runs TimerTasks on one background thread in the order of their times. While the VM is
 * suspended the thread may wait in waitResume, which returns once the VM has been resumed.
 */
public class Timer {
    private final Vector queue = new Vector();
    private boolean cancelled;
    private final Thread thread;

    public Timer() {
        thread = new Thread(new Runnable() {
            public void run() {
                mainLoop();
            }
        });
        thread.start();
    }

    public void schedule(TimerTask task, long delay) {
        if (delay < 0) {
            throw new IllegalArgumentException();
        }
        add(task, System.currentTimeMillis() + delay, 0);
    }

    public void schedule(TimerTask task, Date time) {
        add(task, time.getTime(), 0);
    }

    public void schedule(TimerTask task, long delay, long period) {
        if (delay < 0 || period <= 0) {
            throw new IllegalArgumentException();
        }
        add(task, System.currentTimeMillis() + delay, -period);
    }

    public void schedule(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException();
        }
        add(task, firstTime.getTime(), -period);
    }

    public void scheduleAtFixedRate(TimerTask task, long delay, long period) {
        if (delay < 0 || period <= 0) {
            throw new IllegalArgumentException();
        }
        add(task, System.currentTimeMillis() + delay, period);
    }

    public void scheduleAtFixedRate(TimerTask task, Date firstTime, long period) {
        if (period <= 0) {
            throw new IllegalArgumentException();
        }
        add(task, firstTime.getTime(), period);
    }

    public void cancel() {
        synchronized (queue) {
            cancelled = true;
            queue.removeAllElements();
            queue.notify();
        }
    }

    /** Blocks the calling thread until the VM has been resumed. */
    static native void waitResume();

    private void add(TimerTask task, long time, long period) {
        if (time < 0) {
            throw new IllegalArgumentException();
        }
        synchronized (queue) {
            if (cancelled) {
                throw new IllegalStateException("Timer already cancelled.");
            }
            synchronized (task.lock) {
                if (task.state != TimerTask.VIRGIN) {
                    throw new IllegalStateException("Task already scheduled or cancelled");
                }
                task.nextExecutionTime = time;
                task.period = period;
                task.state = TimerTask.SCHEDULED;
            }
            insert(task);
            queue.notify();
        }
    }

    // Keeps the queue ordered by time.
    private void insert(TimerTask task) {
        int i = 0;
        while (i < queue.size()
                && ((TimerTask) queue.elementAt(i)).nextExecutionTime <= task.nextExecutionTime) {
            ++i;
        }
        queue.insertElementAt(task, i);
    }

    private void mainLoop() {
        while (true) {
            TimerTask task;
            synchronized (queue) {
                while (queue.isEmpty() && !cancelled) {
                    try {
                        queue.wait();
                    } catch (InterruptedException e) {
                    }
                }
                if (cancelled) {
                    return;
                }
                task = (TimerTask) queue.elementAt(0);
                long now = System.currentTimeMillis();
                long wait = task.nextExecutionTime - now;
                if (wait > 0) {
                    try {
                        queue.wait(wait);
                    } catch (InterruptedException e) {
                    }
                    continue;
                }
                queue.removeElementAt(0);
                synchronized (task.lock) {
                    if (task.state == TimerTask.CANCELLED) {
                        continue;
                    }
                    if (task.period == 0) {
                        task.state = TimerTask.EXECUTED;
                    } else {
                        task.nextExecutionTime = task.period < 0 ? now - task.period
                                : task.nextExecutionTime + task.period;
                        insert(task);
                    }
                }
            }
            try {
                task.run();
            } catch (RuntimeException e) {
                cancel();
                return;
            }
        }
    }
}
