// The viewer's window: redrawn when the screen's frame counter moves (looked at every 33 ms, the
// handset's own repaint period), keys and mouse turned into handset input as they come.
#include "platform/display/tool/X11Viewer.h"

#include "platform/user/Keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <vector>

namespace platform::display {

namespace {

// Shows a Screen in an X11 window of fixed size and passes keyboard and mouse on through the
// callbacks of ViewerInput. Run opens the window, then loops: it empties the event queue through
// Handle, redraws if the frame counter has moved, and sleeps until X sends something or the
// refresh time is over. Draw fills one image that is kept, so an uncovered window is repainted
// from it without reading the screen again. The keys and pen held down are remembered, so that Run
// can release them on the handset when the loop ends.
constexpr int kScale = 2;
constexpr int kRefreshMs = 33;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
// XDestroyImage frees the pixel buffer along with the image, so that buffer has to come from the
// malloc family.
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The handset key a keyboard key stands for.
std::optional<UINT> HandsetKey(KeySym sym)
{
    // Keysyms for digits run in sequence, and the virtual key of a digit is its ASCII code: XK_7
    // gives '7', 0x37.
    if (sym >= XK_0 && sym <= XK_9)
        return UINT('0' + (sym - XK_0));
    // The keypad yields these only with Num Lock on; without it, it sends other keysyms.
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return UINT('0' + (sym - XK_KP_0));
    // Both cases give the capital's code, since virtual keys know no case: a and A are 0x41.
    if (sym >= XK_a && sym <= XK_z)
        return UINT('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return UINT('A' + (sym - XK_A));
    switch (sym) {
    case XK_Left:
        return VK_LEFT;
    case XK_Up:
        return VK_UP;
    case XK_Right:
        return VK_RIGHT;
    case XK_Down:
        return VK_DOWN;
    case XK_Return:
    case XK_KP_Enter:
        return VK_TACTION;
    case XK_F1:
        return VK_TSOFT1;
    case XK_F2:
        return VK_TSOFT2;
    case XK_F3:
        return VK_TTALK;
    case XK_F4:
        return VK_TEND;
    case XK_F6:
    case XK_Page_Up:
        return VK_TVOLUMEUP;
    case XK_F7:
    case XK_Page_Down:
        return VK_TVOLUMEDOWN;
    case XK_Escape:
    case XK_BackSpace:
        return VK_TBACK;
    case XK_asterisk:
    case XK_KP_Multiply:
        return VK_TSTAR;
    case XK_numbersign:
        return VK_TPOUND;
    case XK_Home:
        return VK_THOME;
    case XK_space:
        return VK_SPACE;
    default:
        return std::nullopt;
    }
}

// Xlib ends the process itself if this handler returns, so it prints the tool's own message and
// exits with the status for failure.
int IoErrorExit(Display*)
{
    std::fprintf(stderr, "mivrel-screen: the X display went away\n");
    std::exit(1);
}

struct Channel {
    int shift = 0; // of the field's lowest bit
    int bits = 0;
};

// Splits a visual's colour mask into position and width: 0xF800 has eleven zero bits below five
// ones, so shift is 11 and bits is 5.
Channel ChannelOf(unsigned long mask)
{
    Channel channel;
    // The test for zero ends the loop on an empty mask, which has no lowest bit to find and gives
    // 0 and 0.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// Fits an 8-bit colour value into the field, keeping its high bits. For 5 bits at shift 11, 255
// becomes 31 and then 0xF800; for 10 bits at shift 20, the value moves up by 22 to fill the top of
// the field.
unsigned long Place(unsigned value8, Channel channel)
{
    if (channel.bits >= 8)
        return (unsigned long)(value8) << (channel.shift + channel.bits - 8);
    return (unsigned long)(value8 >> (8 - channel.bits)) << channel.shift;
}

class Viewer {
public:
    Viewer(Screen& screen, const ViewerInput& input)
        : m_screen(screen)
        , m_input(input)
    {
    }

    int Run();

private:
    bool Open();
    void Draw();
    void Handle(XEvent& event);
    void Key(XKeyEvent& event, bool down);
    void Pen(int action, int x, int y);
    void ReleaseAllKeys();

    // Both references are borrowed: the screen and the callbacks have to outlive the viewer.
    Screen& m_screen;
    const ViewerInput& m_input;
    // Declared before m_image, so it is destroyed after it and the connection closes last.
    std::unique_ptr<Display, DisplayCloser> m_display;
    std::unique_ptr<XImage, ImageDestroyer> m_image;
    Window m_window = 0;
    GC m_gc = nullptr;
    Atom m_deleteWindow = 0;
    Channel m_red, m_green, m_blue;
    // Handset keys, not keyboard keys: Return and keypad Enter share one entry. Repeats of a held
    // key add nothing.
    std::set<UINT> m_keysDown;
    bool m_penDown = false;
    // The last point sent, in screen pixels. -1 cannot equal a clamped point, so it matches no
    // real position.
    int m_penX = -1;
    int m_penY = -1;
    bool m_running = true;
    bool m_destroyed = false;
};

bool Viewer::Open()
{
    m_display.reset(XOpenDisplay(nullptr));
    if (!m_display) {
        std::fprintf(stderr, "mivrel-screen: cannot open the X display \"%s\"\n",
            std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return false;
    }
    XSetIOErrorHandler(IoErrorExit);
    Display* display = m_display.get();
    int screenNumber = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screenNumber);
    int depth = DefaultDepth(display, screenNumber);
    // Draw computes pixel values from the colour masks, which works only where no colour map
    // stands in between. A depth of 15 leaves five bits a channel.
    if (visual->c_class != TrueColor || depth < 15) {
        std::fprintf(stderr, "mivrel-screen: the X display has no true-colour visual\n");
        return false;
    }
    m_red = ChannelOf(visual->red_mask);
    m_green = ChannelOf(visual->green_mask);
    m_blue = ChannelOf(visual->blue_mask);

    int width = m_screen.Width() * kScale, height = m_screen.Height() * kScale;
    m_window = XCreateSimpleWindow(display, RootWindow(display, screenNumber), 0, 0,
        unsigned(width), unsigned(height), 0, BlackPixel(display, screenNumber),
        BlackPixel(display, screenNumber));
    XStoreName(display, m_window, "mivrel-screen");
    // Equal minimum and maximum ask the window manager to keep the size fixed, as the image is
    // made once and never resized.
    XSizeHints hints {};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, m_window, &hints);
    // Without this protocol a window manager would cut the connection on close; with it, a
    // ClientMessage arrives and Handle can end the loop in order.
    m_deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, m_window, &m_deleteWindow, 1);
    XSelectInput(display, m_window,
        ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask
            | Button1MotionMask | StructureNotifyMask | FocusChangeMask);
    // A held key then gives presses only, which become repeats of the handset key.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    m_gc = DefaultGC(display, screenNumber);

    // Four bytes a pixel are enough for the largest pixel format used here. The image owns the
    // buffer once it is created, so it is freed by hand only on failure; zeroed, it shows black
    // until the first Draw.
    char* data = static_cast<char*>(std::calloc(std::size_t(width) * height, 4));
    m_image.reset(XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, data, unsigned(width),
        unsigned(height), 32, 0));
    if (!m_image) {
        std::free(data);
        std::fprintf(stderr, "mivrel-screen: cannot make the window's image\n");
        return false;
    }
    XMapWindow(display, m_window);
    return true;
}

void Viewer::Draw()
{
    std::vector<WORD> pixels = m_screen.Snapshot();
    int width = m_screen.Width();
    XImage* image = m_image.get();
    // Pixels of this layout are stored as whole 32-bit words, which avoids a call for each one;
    // XPutPixel handles the other layouts.
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < m_screen.Height(); ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb888 c = ExpandRgb565(pixels[std::size_t(y) * width + x]);
            unsigned long value = Place(c.r, m_red) | Place(c.g, m_green) | Place(c.b, m_blue);
            // Each screen pixel fills a 2 by 2 block: the one at 3,5 covers columns 6 and 7 of
            // rows 10 and 11.
            for (int dy = 0; dy < kScale; ++dy) {
                int row = y * kScale + dy;
                for (int dx = 0; dx < kScale; ++dx) {
                    int column = x * kScale + dx;
                    if (direct)
                        reinterpret_cast<std::uint32_t*>(
                            image->data + std::size_t(row) * image->bytes_per_line)[column]
                            = std::uint32_t(value);
                    else
                        XPutPixel(image, column, row, value);
                }
            }
        }
    }
    XPutImage(m_display.get(), m_window, m_gc, image, 0, 0, 0, 0, unsigned(image->width),
        unsigned(image->height));
    // Run goes on to wait in poll, which sends nothing, so without the flush the picture could sit
    // in Xlib's buffer until the next round.
    XFlush(m_display.get());
}

void Viewer::Key(XKeyEvent& event, bool down)
{
    KeySym sym = NoSymbol;
    char text[8];
    // Gives the keysym with Shift and Num Lock applied; the text itself is not used.
    XLookupString(&event, text, sizeof text, &sym, nullptr);
    std::optional<UINT> key = HandsetKey(sym);
    if (!key || !m_input.key)
        return;
    // A release is passed on only for a key recorded as down. After ReleaseAllKeys has let a key
    // go, its late KeyRelease finds no entry and is dropped.
    if (down) {
        m_keysDown.insert(*key);
        m_input.key(*key, true); // again while held: a repeat
    } else if (m_keysDown.erase(*key)) {
        m_input.key(*key, false);
    }
}

// Needed on loss of focus because the real KeyRelease then goes to another window and the handset
// would keep the key down.
void Viewer::ReleaseAllKeys()
{
    for (UINT key : m_keysDown)
        if (m_input.key)
            m_input.key(key, false);
    m_keysDown.clear();
}

void Viewer::Pen(int action, int x, int y)
{
    // During a drag X also reports points outside the window, so the result is clamped: on a
    // screen 240 wide, window column 485 becomes 242 and then 239.
    x = std::clamp(x / kScale, 0, m_screen.Width() - 1);
    y = std::clamp(y / kScale, 0, m_screen.Height() - 1);
    // Several window pixels fall on one screen pixel, so a move that stays within it is dropped.
    // Down and up are passed on even at the same point.
    if (action == 1 && x == m_penX && y == m_penY)
        return;
    m_penX = x;
    m_penY = y;
    if (m_input.pen)
        m_input.pen(action, x, y);
}

void Viewer::Handle(XEvent& event)
{
    switch (event.type) {
    case Expose:
        // count is the number of Expose events still to follow. The whole image is copied each
        // time, so the last one is enough.
        if (event.xexpose.count == 0)
            XPutImage(m_display.get(), m_window, m_gc, m_image.get(), 0, 0, 0, 0,
                unsigned(m_image->width), unsigned(m_image->height));
        break;
    case KeyPress:
        Key(event.xkey, true);
        break;
    case KeyRelease:
        Key(event.xkey, false);
        break;
    case FocusOut:
        ReleaseAllKeys();
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1) {
            m_penDown = true;
            Pen(0, event.xbutton.x, event.xbutton.y);
        }
        break;
    case MotionNotify:
        if (m_penDown)
            Pen(1, event.xmotion.x, event.xmotion.y);
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1 && m_penDown) {
            m_penDown = false;
            Pen(2, event.xbutton.x, event.xbutton.y);
        }
        break;
    case ClientMessage:
        if (Atom(event.xclient.data.l[0]) == m_deleteWindow)
            m_running = false;
        break;
    case DestroyNotify: // another client took the window away
        m_destroyed = true;
        m_running = false;
        break;
    default:
        break;
    }
}

int Viewer::Run()
{
    if (!Open())
        return 1;
    Display* display = m_display.get();
    bool drawn = false;
    DWORD shown = 0;
    while (m_running) {
        // poll sees only the socket, not events Xlib has already read into its queue, so the queue
        // has to be emptied before waiting. m_running is tested again so that nothing is handled
        // after a close.
        while (m_running && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            Handle(event);
        }
        if (!m_running)
            break;
        // Read before Draw takes its snapshot: a frame that arrives in between is drawn again next
        // round rather than missed.
        DWORD frame = m_screen.FrameCounter();
        // drawn forces the first picture even when the counter is still 0, the value shown starts
        // with.
        if (!drawn || frame != shown) {
            Draw();
            drawn = true;
            shown = frame;
        }
        // Input ends the wait early, otherwise the timeout does. The result is not needed, as the
        // loop looks at both events and frames either way.
        pollfd wake { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&wake, 1, kRefreshMs);
    }
    ReleaseAllKeys();
    // The loop can end in the middle of a drag, so the pen is lifted at the last point sent.
    if (m_penDown && m_input.pen)
        m_input.pen(2, m_penX, m_penY);
    // After DestroyNotify the window no longer exists, and destroying it again would raise an X
    // error.
    if (!m_destroyed)
        XDestroyWindow(display, m_window);
    return 0;
}

} // namespace

int RunX11Viewer(Screen& screen, const ViewerInput& input)
{
    Viewer viewer(screen, input);
    return viewer.Run();
}

} // namespace platform::display
