// Measures how long a window's GUI thread takes to answer, from outside: sends the window
// _NET_WM_PING (a toolkit answers it from its event loop) and logs each answer's delay.
// One ping is outstanding at a time; the next goes `interval` ms after the answer, so the
// longest delay is the longest time the event loop did not run (plus one X round trip).
//
//   gui_ping <window id> <log file> [interval ms]
// Each answer appends "<wall clock ms since the epoch> <delay ms>" to the log; it runs until
// killed or the window goes away.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double monotonicMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

long long wallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <window id> <log file> [interval ms]\n", argv[0]);
        return 2;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const double interval = argc > 3 ? std::atof(argv[3]) : 3.0;
    std::FILE* log = std::fopen(argv[2], "a");
    if (!log) {
        std::perror(argv[2]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    // The answer is the same client message sent to the root; toolkits differ in the mask they
    // send it with (StructureNotify or SubstructureNotify beside SubstructureRedirect).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XSelectInput(display, target, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);

    unsigned long sequence = 1;
    double sentAt = 0;
    bool outstanding = false;
    double nextAt = monotonicMs();
    const int fd = ConnectionNumber(display);
    for (;;) {
        if (!outstanding && monotonicMs() >= nextAt) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = target;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            event.xclient.data.l[1] = static_cast<long>(++sequence);  // stands in for the time stamp
            event.xclient.data.l[2] = static_cast<long>(target);
            XSendEvent(display, target, False, NoEventMask, &event);
            XFlush(display);
            sentAt = monotonicMs();
            outstanding = true;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == target) return 0;
            if (event.type != ClientMessage || event.xclient.message_type != protocols) continue;
            if (static_cast<Atom>(event.xclient.data.l[0]) != ping) continue;
            if (static_cast<unsigned long>(event.xclient.data.l[1]) != sequence || !outstanding) continue;
            const double now = monotonicMs();
            std::fprintf(log, "%lld %.2f\n", wallMs(), now - sentAt);
            std::fflush(log);
            outstanding = false;
            nextAt = now + interval;
        }
        const double wait = outstanding ? 50.0 : nextAt - monotonicMs();
        pollfd descriptor{fd, POLLIN, 0};
        poll(&descriptor, 1, wait > 0 ? static_cast<int>(wait) + 1 : 0);
    }
}
