// xdnd-drop WINDOW FILE: drops a file on an X window as a file manager does, through the XDND
// protocol (version 5): enter, position, drop, the file's URI handed over as the selection,
// and the target's finish. For the window's tests; status 0 once the target took the drop.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Plays the source side of a drag from a tiny unmapped window, with no pointer involved. main
// fills one Drag with the connection, both windows and the interned atoms, takes ownership of the
// selection, then sends enter and position at once. From there the target's replies drive a
// polling loop: an accepting status triggers the drop, a selection request gets the URI list, and
// the finish message ends the run with 0. A refusal, or ten seconds without a finish, ends it with
// 1.
struct Drag {
    Display* display = nullptr;
    Window source = 0, target = 0;
    Atom aware, selection, enter, position, status, drop, finished, actionCopy, uriList;
};

// Slot 0 of each message carries the source window, which tells the target where to send its
// replies; the four arguments fill the slots whose meaning depends on the type.
void sendToTarget(Drag& drag, Atom type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = drag.display;
    event.xclient.window = drag.target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(drag.source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(drag.display, drag.target, False, NoEventMask, &event);
    XFlush(drag.display);
}

// Hands the URI list to the target that asks for the selection.
void answerSelection(Drag& drag, const XSelectionRequestEvent& request, const std::string& uris) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that the conversion was refused. It stays so for any type but the
    // URI list, or when the request names no property to write to.
    reply.xselection.property = None;
    if (request.target == drag.uriList && request.property != None) {
        // The data must be in the property before the notify goes out, because the requestor reads
        // it on that event.
        XChangeProperty(drag.display, request.requestor, request.property, drag.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(drag.display, request.requestor, False, NoEventMask, &reply);
    XFlush(drag.display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: xdnd-drop WINDOW FILE\n", stderr);
        return 2;
    }
    Drag drag;
    drag.display = XOpenDisplay(nullptr);
    if (drag.display == nullptr) {
        std::fputs("xdnd-drop: no display\n", stderr);
        return 1;
    }
    drag.target = Window(std::strtoul(argv[1], nullptr, 0));
    const std::string uris = std::string("file://") + argv[2] + "\r\n";
    const auto atom = [&drag](const char* name) { return XInternAtom(drag.display, name, False); };
    drag.aware = atom("XdndAware");
    drag.selection = atom("XdndSelection");
    drag.enter = atom("XdndEnter");
    drag.position = atom("XdndPosition");
    drag.status = atom("XdndStatus");
    drag.drop = atom("XdndDrop");
    drag.finished = atom("XdndFinished");
    drag.actionCopy = atom("XdndActionCopy");
    drag.uriList = atom("text/uri-list");
    drag.source = XCreateSimpleWindow(drag.display, DefaultRootWindow(drag.display), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, so that a target asking for the data early has its
    // request routed to this window.
    XSetSelectionOwner(drag.display, drag.selection, drag.source, CurrentTime);

    // Over the middle of the target, in the root window's coordinates.
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child;
    if (XGetWindowAttributes(drag.display, drag.target, &attributes) == 0) return 1;
    XTranslateCoordinates(drag.display, drag.target, DefaultRootWindow(drag.display), attributes.width / 2,
                          attributes.height / 2, &x, &y, &child);
    // The top byte holds the protocol version; bit 0 stays clear, meaning that the types offered
    // fit in the three remaining slots.
    sendToTarget(drag, drag.enter, 5L << 24, long(drag.uriList), 0, 0);
    // Both coordinates share one slot, x in the high 16 bits: (400, 300) is sent as 400 * 65536 +
    // 300 = 26214700.
    sendToTarget(drag, drag.position, 0, long(x) << 16 | y, CurrentTime, long(drag.actionCopy));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent would block on an empty queue and the deadline would never be checked, hence
        // the 10 ms naps.
        if (XPending(drag.display) == 0) {
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(drag.display, &event);
        // Once dropped is set, further status messages are ignored, so the drop goes out only
        // once.
        if (event.type == ClientMessage && event.xclient.message_type == drag.status && !dropped) {
            // Bit 0 of this slot is the target's consent to a drop at that position.
            if ((event.xclient.data.l[1] & 1) == 0) {
                std::fputs("xdnd-drop: the window does not take the file\n", stderr);
                return 1;
            }
            sendToTarget(drag, drag.drop, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            // Answered whether or not the drop was sent, since a target may inspect the data while
            // still deciding.
            answerSelection(drag, event.xselectionrequest, uris);
        } else if (event.type == ClientMessage && event.xclient.message_type == drag.finished) {
            XCloseDisplay(drag.display);
            return 0;
        }
    }
    std::fputs("xdnd-drop: no answer from the window\n", stderr);
    return 1;
}
