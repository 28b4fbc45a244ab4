/*
 * Talks to the X server directly to read window titles and to ask windows to close. Both public
 * functions pass a lambda to one shared walk over the root's children, which opens a display
 * connection for that call alone and closes it afterwards, so the window ids are used only inside
 * the visit.
 */
#include "display_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

namespace picarta::test {

namespace {

std::string titleOf(Display* display, Window window) {
    // UTF-8 _NET_WM_NAME first, as toolkits set it; else the old WM_NAME.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Success alone does not mean a title: a window without the property also returns it, with
    // type None. The length 1024 counts 32-bit units, so at most 4096 bytes are read.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) title = name;
        if (name != nullptr) XFree(name);
    }
    // A property of another type can leave a buffer here too, so this runs after either branch.
    if (data != nullptr) XFree(data);
    return title;
}

// Runs `visit` on every mapped child of the root (without a window manager
// these are the top-level windows themselves).
void forEachTopLevel(const std::function<void(Display*, Window)>& visit) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists children bottom to top in stacking order, so the visits, and the titles
    // collected from them, follow that order.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                visit(display, children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace

std::vector<std::string> displayWindowTitles() {
    std::vector<std::string> titles;
    forEachTopLevel([&](Display* display, Window window) { titles.push_back(titleOf(display, window)); });
    return titles;
}

bool closeDisplayWindow(const std::string& title) {
    bool found = false;
    forEachTopLevel([&](Display* display, Window window) {
        // No early stop on a match: several windows may share a title, and each gets the request.
        if (titleOf(display, window) != title) return;
        found = true;
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        // A WM_PROTOCOLS message carries the protocol atom first and a timestamp second. It only
        // asks: the window's program decides whether to close, so a true result means that a
        // request was sent.
        close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
    });
    return found;
}

}  // namespace picarta::test
