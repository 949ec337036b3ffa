// The image capture, started from the Tools menu as imgcap32.exe or imgcap16.exe in the
// working folder, where it writes its pictures by default. With --output it captures once
// without a window, for scripts:
//   imgcap32.exe --output FILE.png|FILE.bmp [--area window|screen] [--delay SECONDS]
// and ends with status 0 once the file is written, 1 with the reason on standard error when
// nothing could be captured or written, 2 for options it does not take.
#include "companions/common/companion.h"
#include "companions/imgcap/imgcap_window.h"
#include "companions/imgcap/screen_capture.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

int fail(int status, const QString& why) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QApplication::applicationName()), qPrintable(why));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zephos::companion::setUpApplication(app, {"Image Capture", ""});
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Captures the Zephos window or the screen."));
    options.addHelpOption();
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("Capture once to FILE (.png or .bmp), no window."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption area(QStringLiteral("area"), QStringLiteral("window or screen."),
                                  QStringLiteral("AREA"), QStringLiteral("window"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Seconds to wait, 0 to 60."),
                                   QStringLiteral("SECONDS"), QStringLiteral("0"));
    options.addOptions({output, area, delay});
    if (!options.parse(QApplication::arguments())) return fail(2, options.errorText());
    if (options.isSet(QStringLiteral("help"))) options.showHelp(0);
    if (!options.isSet(output)) {
        if (options.isSet(area) || options.isSet(delay) || !options.positionalArguments().isEmpty())
            return fail(2, QStringLiteral("--area and --delay go with --output; nothing else is taken"));
        zephos::ImageCaptureWindow window;
        window.show();
        return app.exec();
    }

    const QString path = QFileInfo(QDir::current(), options.value(output)).filePath();
    zephos::PictureFileType type = zephos::PictureFileType::png;
    if (path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)) {
        type = zephos::PictureFileType::bmp;
    } else if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        return fail(2, QStringLiteral("--output %1: the name ends in .png or .bmp").arg(path));
    }
    zephos::CaptureArea chosen = zephos::CaptureArea::zephosWindow;
    if (options.value(area) == QLatin1String("screen")) {
        chosen = zephos::CaptureArea::wholeScreen;
    } else if (options.value(area) != QLatin1String("window")) {
        return fail(2, QStringLiteral("--area %1: window or screen").arg(options.value(area)));
    }
    bool whole = false;
    const int seconds = options.value(delay).toInt(&whole);
    if (!whole || seconds < 0 || seconds > 60)
        return fail(2, QStringLiteral("--delay %1: whole seconds from 0 to 60").arg(options.value(delay)));

    int status = 1;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        zephos::captureArea(chosen, &app, [&](const QImage& image, const QString& why) {
            QString note;
            if (image.isNull()) {
                status = fail(1, why);
            } else if (!zephos::savePicture(image, path, type, note)) {
                status = fail(1, note);
            } else {
                std::printf("Captured %d x %d pixels to %s\n", image.width(), image.height(),
                            qPrintable(path));
                if (!note.isEmpty()) fail(0, note);
                status = 0;
            }
            QApplication::exit(status);
        });
    });
    app.exec();
    return status;
}
