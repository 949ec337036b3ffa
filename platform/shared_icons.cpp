// Icons made once for the whole process. Qt's dialogs ask the style for its standard icons each
// time one is built (a file dialog's tool buttons, its folder and file icons, its Save and Cancel
// buttons), and each new icon's pixmaps, once drawn, go into Qt's pixmap cache under keys of their
// own that no later dialog asks for: some 25 kB a drawn Save As, kept up to the cache's 10 MB cap.
#include "platform/internal.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>
#include <QProxyStyle>

#include <functional>

namespace platform {

namespace {

// The application's style, drawing as the style it wraps, with each icon made once. It goes with
// the application, and its icons with it.
class SharedIconStyle : public QProxyStyle {
public:
    explicit SharedIconStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override {
        // An option may carry a state or a direction of its own: such icons are made as asked.
        if (option != nullptr) return QProxyStyle::standardIcon(pixmap, option, widget);
        // The back and forward arrows turn with the direction of the program's texts.
        const QString name = QStringLiteral("standard %1 %2")
                                 .arg(static_cast<int>(pixmap))
                                 .arg(QGuiApplication::isRightToLeft() ? QLatin1String("rtl") : QLatin1String("ltr"));
        return named(name, [&] { return QProxyStyle::standardIcon(pixmap, nullptr, widget); });
    }

    QIcon named(const QString& name, const std::function<QIcon()>& make) const {
        // The file dialog's folder lister asks for icons on its own thread. An icon is made with
        // the lock open, since the style may ask itself for another one while it makes it; of
        // two made at once, the first kept is the one handed out.
        {
            QMutexLocker lock(&mutex_);
            if (const auto made = icons_.constFind(name); made != icons_.cend()) return *made;
        }
        const QIcon icon = make();
        QMutexLocker lock(&mutex_);
        auto kept = icons_.constFind(name);
        if (kept == icons_.cend()) kept = icons_.insert(name, icon);
        return *kept;
    }

private:
    mutable QMutex mutex_;
    mutable QHash<QString, QIcon> icons_;
};

}  // namespace

void shareStandardIcons() {
    // The same style as before (the desktop's, or the one asked for on the command line).
    QApplication::setStyle(new SharedIconStyle(QApplication::style()->name()));
}

QIcon sharedIcon(const QString& name, const std::function<QIcon()>& make) {
    const auto* style = dynamic_cast<const SharedIconStyle*>(QApplication::style());
    return style ? style->named(name, make) : make();
}

}  // namespace platform
