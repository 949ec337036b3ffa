// The desktop's org.freedesktop.ScreenSaver service on the session bus, which GNOME and KDE
// honour on X11 and on Wayland. The service's inhibit belongs to this process's bus
// connection, so the bus ends it when the process dies, as the X server ends its suspension.
#include "platform/desktop_screen_saver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace platform {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString objectPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// A desktop service answers at once; a hung one must not hold the window for the bus's
// default 25 seconds.
constexpr int callTimeoutMs = 3000;

std::optional<quint32> inhibitCookie;

// Only a bus the session names is asked: without an address the D-Bus library would try to
// start a bus of its own for the display, which would outlive the program.
bool sessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info{};
    const std::string socket = std::string(runtime) + "/bus";
    return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Blocking calls: no event is dispatched meanwhile, so no message of the program's queue runs
// inside them.
QDBusMessage callService(const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, callTimeoutMs);
}

}  // namespace

bool desktopScreenSaverPresent() {
    if (!QCoreApplication::instance() || !sessionBusNamed()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* names = bus.interface();
    if (!names) return false;
    const QDBusReply<bool> registered = names->isServiceRegistered(serviceName);
    return registered.isValid() && registered.value();
}

bool desktopScreenSaverHeld() { return inhibitCookie.has_value(); }

bool holdDesktopScreenSaver() {
    if (inhibitCookie) return true;
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty()) application = QStringLiteral("zephos");
    const QDBusMessage reply =
        callService(QStringLiteral("Inhibit"),
                    {application, QStringLiteral("Zephos holds the screen saver off while it runs")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
    bool isNumber = false;
    const quint32 cookie = reply.arguments().front().toUInt(&isNumber);
    if (!isNumber) return false;
    inhibitCookie = cookie;
    return true;
}

void releaseDesktopScreenSaver() {
    if (!inhibitCookie) return;
    const quint32 cookie = *inhibitCookie;
    inhibitCookie.reset();
    // Should the service refuse or have gone, there is nothing left to hold: the inhibit ends
    // with the service or with this process's connection.
    if (sessionBusNamed() && QDBusConnection::sessionBus().isConnected())
        callService(QStringLiteral("UnInhibit"), {QVariant::fromValue(cookie)});
}

}  // namespace platform
