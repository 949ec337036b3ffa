// A stand-in for the desktop's org.freedesktop.ScreenSaver service, for the tests on a private
// session bus: it grants inhibits, takes one back on UnInhibit from its holder or when the
// holder's bus connection goes (as the desktops do), and writes every event as one line on
// standard output: "ready", "inhibit COOKIE APPLICATION SENDER", "uninhibit COOKIE",
// "released COOKIE SENDER" (the holder went), "refused COOKIE SENDER". Held() answers how
// many inhibits are held.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <cstdio>
#include <map>

class ScreenSaverStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit ScreenSaverStandIn(const QDBusConnection& bus) {
        watcher_.setConnection(bus);
        watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                &ScreenSaverStandIn::holderGone);
    }

public slots:
    uint Inhibit(const QString& application, const QString&) {
        const QString holder = message().service();
        const uint cookie = nextCookie_++;
        held_[cookie] = holder;
        watcher_.addWatchedService(holder);
        say(QStringLiteral("inhibit %1 %2 %3").arg(cookie).arg(application, holder));
        return cookie;
    }

    void UnInhibit(uint cookie) {
        const QString caller = message().service();
        auto found = held_.find(cookie);
        if (found == held_.end() || found->second != caller) {
            say(QStringLiteral("refused %1 %2").arg(cookie).arg(caller));
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such inhibit of yours"));
            return;
        }
        held_.erase(found);
        say(QStringLiteral("uninhibit %1").arg(cookie));
    }

    uint Held() { return static_cast<uint>(held_.size()); }

private slots:
    void holderGone(const QString& name) {
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->second == name) {
                say(QStringLiteral("released %1 %2").arg(it->first).arg(name));
                it = held_.erase(it);
            } else {
                ++it;
            }
        }
        watcher_.removeWatchedService(name);
    }

private:
    static void say(const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    QDBusServiceWatcher watcher_;
    std::map<uint, QString> held_;
    uint nextCookie_ = 7001;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "screensaver_service: no session bus\n");
        return 1;
    }
    ScreenSaverStandIn standIn(bus);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &standIn,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fprintf(stderr, "screensaver_service: cannot take the name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "screensaver_service.moc"
