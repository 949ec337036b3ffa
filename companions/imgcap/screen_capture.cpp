// The X11 reading of the screen and the window list, the portal request over D-Bus, and the
// crash-safe write of the picture.
#include "companions/imgcap/screen_capture.h"

#include "companions/imgcap/portal_request.h"
#include "files/file_replacement.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zephos {
namespace {

constexpr const char* zephosTitle = "Ion Scattering Monte Carlo Simulation";
constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr int portalAnswerLimitMs = 5 * 60 * 1000;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

Display* x11Display() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

std::vector<Window> windowList(Display* display, Window root, const char* property) {
    std::vector<Window> windows;
    Atom atom = XInternAtom(display, property, True);
    if (atom == None) return windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, atom, 0, 1 << 16, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows.assign(ids, ids + count);
    }
    if (data) XFree(data);
    return windows;
}

QString windowTitle(Display* display, Window w) {
    Atom netName = XInternAtom(display, "_NET_WM_NAME", True);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (netName != None && utf8 != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 8) {
            QString title = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                              static_cast<int>(count));
            XFree(data);
            return title;
        }
        if (data) XFree(data);
    }
    char* name = nullptr;
    QString title;
    if (XFetchName(display, w, &name) && name) title = QString::fromLocal8Bit(name);
    if (name) XFree(name);
    return title;
}

bool isZephos(Display* display, Window w) {
    if (windowTitle(display, w) == QLatin1String(zephosTitle)) return true;
    XClassHint hint{};
    bool found = false;
    if (XGetClassHint(display, w, &hint)) {
        const QByteArray instance = hint.res_name ? hint.res_name : "";
        found = instance == "zephos32" || instance == "zephos16";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return found;
}

}  // namespace

void PortalRequest::finish(const QImage& image, const QString& why) {
    if (finished_) return;
    finished_ = true;
    done_(image, why);
    deleteLater();
}

void PortalRequest::response(uint code, const QVariantMap& results) {
    if (code != 0) {
        finish({}, code == 1 ? tr("The screenshot was cancelled.")
                             : tr("The screenshot portal could not take the screenshot."));
        return;
    }
    const QString file = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
    const QImage image(file);
    finish(image, image.isNull() ? tr("The portal's picture %1 cannot be read.").arg(file)
                                 : QString());
}

CaptureBackend captureBackend() {
    if (onX11()) return CaptureBackend::x11;
    if (onWayland()) {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus == nullptr) return CaptureBackend::none;
        if (bus->isServiceRegistered(QString::fromLatin1(portalService))) return CaptureBackend::portal;
        const QDBusReply<QStringList> activatable =
            bus->call(QStringLiteral("ListActivatableNames"));
        if (activatable.isValid() && activatable.value().contains(QLatin1String(portalService)))
            return CaptureBackend::portal;
    }
    return CaptureBackend::none;
}

QString noCaptureReason() {
    if (onWayland()) {
        return QObject::tr(
            "This is a Wayland desktop, where a program may not read the screen itself, and no "
            "screenshot portal (xdg-desktop-portal) runs on it to do it for the program.\n"
            "Start the desktop's portal, or run Zephos and this tool under X11.");
    }
    return QObject::tr("There is no screen to capture on the \"%1\" display platform.")
        .arg(QGuiApplication::platformName());
}

QRect findZephosWindow() {
    Display* display = x11Display();
    if (display == nullptr) return {};
    const Window root = DefaultRootWindow(display);
    // The window manager's stacking order, bottom to top; else the root's children, which are
    // in stacking order too.
    std::vector<Window> windows = windowList(display, root, "_NET_CLIENT_LIST_STACKING");
    if (windows.empty()) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            windows.assign(children, children + count);
        }
        if (children) XFree(children);
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, *it, &attributes) || attributes.map_state != IsViewable)
            continue;
        if (!isZephos(display, *it)) continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, *it, root, 0, 0, &x, &y, &child);
        return QRect(x, y, attributes.width, attributes.height);
    }
    return {};
}

QImage grabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QRect all = screen->virtualGeometry();
    return screen->grabWindow(0, all.x(), all.y(), all.width(), all.height()).toImage();
}

void requestPortalScreenshot(bool interactive, QObject* context,
                             std::function<void(QImage, QString)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token =
        QStringLiteral("zephos%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    auto* request = new PortalRequest(std::move(done), context);
    // A portal that never answers (its dialog left open, a portal that hangs) ends the wait.
    QTimer::singleShot(portalAnswerLimitMs, request, [request] {
        request->finish({}, QObject::tr("The screenshot portal gave no answer within five minutes."));
    });
    bus.connect(QString::fromLatin1(portalService), requestPath,
                QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                request, SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                     {QStringLiteral("interactive"), interactive}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        request->finish({}, QObject::tr("The screenshot portal refused: %1").arg(reply.errorMessage()));
    }
}

void captureArea(CaptureArea area, QObject* context, std::function<void(QImage, QString)> done) {
    switch (captureBackend()) {
    case CaptureBackend::none: done({}, noCaptureReason()); return;
    case CaptureBackend::portal:
        requestPortalScreenshot(area != CaptureArea::wholeScreen, context, std::move(done));
        return;
    case CaptureBackend::x11: break;
    }
    const QImage screen = grabScreen();
    if (screen.isNull()) {
        done({}, QObject::tr("The screen could not be read."));
        return;
    }
    if (area != CaptureArea::zephosWindow) {
        done(screen, {});
        return;
    }
    const QRect shown = findZephosWindow().intersected(screen.rect());
    if (shown.isEmpty()) {
        done({}, QObject::tr("No Zephos window is shown on the screen. Start Zephos, or capture "
                             "the whole screen or a rectangle."));
        return;
    }
    done(screen.copy(shown), {});
}

bool savePicture(const QImage& image, const QString& path, PictureFileType type, QString& why) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // BMP as 24-bit rows, which every reader takes; PNG keeps what the screen gave.
    const QImage written = type == PictureFileType::bmp ? image.convertToFormat(QImage::Format_RGB888)
                                                        : image;
    QImageWriter writer(&buffer, type == PictureFileType::png ? "png" : "bmp");
    if (!writer.write(written)) {
        why = QObject::tr("The picture cannot be encoded: %1.").arg(writer.errorString());
        return false;
    }
    const QByteArray target = QFile::encodeName(path);
    files::ReplaceOptions options;
    options.refuseUnwritableTarget = true;
    const files::ReplaceResult result = files::replaceFileContents(
        target.constData(), {std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))},
        options);
    if (!result.replaced) {
        why = QObject::tr("%1 could not be written: %2 failed (%3). Nothing was changed.")
                  .arg(path, QString::fromUtf8(files::replaceStepText(result.failedStep)),
                       QString::fromLocal8Bit(std::strerror(result.error)));
        return false;
    }
    if (result.failedStep == files::ReplaceStep::flushFolder) {
        why = QObject::tr("%1 was written, but flushing its folder to disk failed (%2).")
                  .arg(path, QString::fromLocal8Bit(std::strerror(result.error)));
    }
    return true;
}

}  // namespace zephos
