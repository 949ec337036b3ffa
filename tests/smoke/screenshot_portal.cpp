// A stand-in for the desktop's screenshot portal (org.freedesktop.portal.Screenshot), for the
// tests on a private session bus: each Screenshot call writes a 64 x 48 picture of one
// colour (10, 200, 30) to the file named on the command line, answers with the request's
// path made from the caller's name and handle_token as the portal does, and then sends that
// request's Response with the file's URI. Every call is one line on standard output:
// "screenshot interactive=true|false"; "ready" once the name is taken.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>

class ScreenshotStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    explicit ScreenshotStandIn(QString file) : file_(std::move(file)) {}

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options) {
        const bool interactive = options.value(QStringLiteral("interactive")).toBool();
        std::printf("screenshot interactive=%s\n", interactive ? "true" : "false");
        std::fflush(stdout);
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        picture.save(file_, "PNG");
        // The answer after the reply, as the portal sends it once the user has chosen.
        QTimer::singleShot(100, this, [path, uri = QUrl::fromLocalFile(file_).toString()] {
            QDBusMessage response = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << 0u << QVariantMap{{QStringLiteral("uri"), uri}};
            QDBusConnection::sessionBus().send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QString file_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_portal PICTURE_FILE\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenshotStandIn standIn(QString::fromLocal8Bit(argv[1]));
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &standIn,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "screenshot_portal: cannot take the name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "screenshot_portal.moc"
