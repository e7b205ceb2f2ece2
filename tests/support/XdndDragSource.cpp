// A drag source that drops files on a window the way a file manager does, through the
// freedesktop XDND protocol: XdndEnter, XdndPosition until the target answers with XdndStatus,
// XdndDrop, the XdndSelection handed over on request as a text/uri-list of percent-encoded
// file:// addresses (CR LF after each), and XdndFinished awaited.
//
//   xdnd-drag-source [--text TEXT] [--uri URI]... WINDOW X Y [PATH]...
//
// WINDOW is the target's X window id, X and Y a point in it. Each PATH is taken byte for byte;
// --uri adds an address as it is, --text drags plain text instead of files. Prints what the
// target said ("status accepted=1", "finished") and exits 0 once XdndFinished came, 1 when it
// did not come in time, 2 for a usage error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <vector>

namespace
{
std::string percentEncoded(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : path)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                           || std::strchr("/-._~", c) != nullptr;
        if (plain)
            encoded += (char) c;
        else
        {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

struct Atoms
{
    explicit Atoms(Display* display)
    {
        auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
        enter = atom("XdndEnter");
        position = atom("XdndPosition");
        status = atom("XdndStatus");
        drop = atom("XdndDrop");
        finished = atom("XdndFinished");
        selection = atom("XdndSelection");
        typeList = atom("XdndTypeList");
        actionCopy = atom("XdndActionCopy");
        uriList = atom("text/uri-list");
        plainText = atom("text/plain;charset=utf-8");
        utf8String = atom("UTF8_STRING");
    }

    Atom enter, position, status, drop, finished, selection, typeList, actionCopy, uriList, plainText, utf8String;
};

class DragSource
{
public:
    DragSource(Display* d, Window targetWindow, std::string content, std::vector<Atom> offeredTypes)
        : display(d), atoms(d), target(targetWindow), data(std::move(content)), types(std::move(offeredTypes))
    {
        source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(display, source, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), (int) types.size());
        XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
    }

    ~DragSource() { XDestroyWindow(display, source); }

    // Enters at a point near the target point and moves onto it, as a pointer does.
    bool dragTo(int x, int y)
    {
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);

        const long version = agreedVersion();
        if (version < 3)
            return false;
        long enterData[5] = { (long) source, (version << 24) | (types.size() > 3 ? 1L : 0L), 0, 0, 0 };
        for (size_t i = 0; i < types.size() && i < 3; ++i)
            enterData[2 + i] = (long) types[i];
        send(atoms.enter, enterData);

        for (int step = 3; step >= 0; --step)
        {
            const long point = ((long) (rootX - step) << 16) | (long) (rootY - step);
            const long positionData[5] = { (long) source, 0, point, CurrentTime, (long) atoms.actionCopy };
            send(atoms.position, positionData);
            if (!waitFor(atoms.status))
                return false;
        }
        return true;
    }

    bool dropAndWait()
    {
        const long dropData[5] = { (long) source, 0, CurrentTime, 0, 0 };
        send(atoms.drop, dropData);
        return waitFor(atoms.finished);
    }

private:
    // The lower of ours and the one the target's XdndAware names; 0 when it takes no drops.
    long agreedVersion() const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* value = nullptr;
        long version = 0;
        if (XGetWindowProperty(display, target, XInternAtom(display, "XdndAware", False), 0, 1, False, XA_ATOM, &type,
                               &format, &count, &left, &value)
                == Success
            && value != nullptr && format == 32 && count == 1)
            version = std::min(5L, (long) *reinterpret_cast<unsigned long*>(value));
        if (value != nullptr)
            XFree(value);
        return version;
    }

    void send(Atom type, const long (&values)[5])
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            event.xclient.data.l[i] = values[i];
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }

    // Serves the selection meanwhile; false when the message did not come within 30 seconds (a
    // loaded machine, a program built with sanitizers).
    bool waitFor(Atom type)
    {
        const int connection = ConnectionNumber(display);
        for (int waited = 0; waited < 30000;)
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
                else if (event.type == ClientMessage && event.xclient.message_type == type)
                {
                    if (type == atoms.status)
                        std::printf("status accepted=%ld\n", event.xclient.data.l[1] & 1);
                    else
                        std::printf("finished\n");
                    std::fflush(stdout);
                    return true;
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection, &readable);
            timeval timeout { 0, 50000 };
            if (select(connection + 1, &readable, nullptr, nullptr, &timeout) == 0)
                waited += 50;
        }
        return false;
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        for (const auto type : types)
            if (request.target == type && request.property != None)
            {
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), (int) data.size());
                reply.xselection.property = request.property;
            }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

    Display* display;
    Atoms atoms;
    Window target;
    Window source = 0;
    std::string data;
    std::vector<Atom> types;
};

int usage()
{
    std::fprintf(stderr, "usage: xdnd-drag-source [--text TEXT] [--uri URI]... WINDOW X Y [PATH]...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string uriList, text;
    bool textDrag = false;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2)
    {
        if (std::strcmp(argv[i], "--uri") == 0)
            uriList += std::string(argv[i + 1]) + "\r\n";
        else if (std::strcmp(argv[i], "--text") == 0)
        {
            text = argv[i + 1];
            textDrag = true;
        }
        else
            return usage();
    }
    if (argc - i < 3)
        return usage();
    const auto window = (Window) std::strtoul(argv[i], nullptr, 0);
    const int x = std::atoi(argv[i + 1]), y = std::atoi(argv[i + 2]);
    for (int k = i + 3; k < argc; ++k)
        uriList += "file://" + percentEncoded(argv[k]) + "\r\n";

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "xdnd-drag-source: cannot open the display\n");
        return 2;
    }
    const Atoms atoms(display);
    bool finished = false;
    {
        DragSource source(display, window, textDrag ? text : uriList,
                          textDrag ? std::vector<Atom> { atoms.plainText, atoms.utf8String }
                                   : std::vector<Atom> { atoms.uriList });
        finished = source.dragTo(x, y) && source.dropAndWait();
    }
    XCloseDisplay(display);
    if (!finished)
        std::fprintf(stderr, "xdnd-drag-source: the target did not finish the drop\n");
    return finished ? 0 : 1;
}
