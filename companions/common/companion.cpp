// The shared set-up, menus and boxes of the Tools programs.
#include "companions/common/companion.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>

namespace zephos::companion {

void setUpApplication(QApplication& app, const CompanionInfo& info) {
    const QString started = QFileInfo(QApplication::arguments().value(0)).fileName();
    if (!started.isEmpty()) app.setApplicationName(started);
    app.setApplicationDisplayName(QString::fromUtf8(info.title));
    app.setApplicationVersion(QStringLiteral(ZEPHOS_VERSION));
    app.setOrganizationName(QStringLiteral("Zephos"));
    app.setQuitOnLastWindowClosed(true);
}

QString aboutText(const CompanionInfo& info) {
    return QStringLiteral("<p><b>%1</b>, version %2</p><p>%3</p>"
                          "<p>One of the tools of Zephos, the ion-beam Monte Carlo simulation, "
                          "started from its Tools menu.</p>")
        .arg(QString::fromUtf8(info.title), QStringLiteral(ZEPHOS_VERSION),
             QString::fromUtf8(info.summary).toHtmlEscaped());
}

void addStandardMenus(QMainWindow& window, const CompanionInfo& info) {
    QMenu* file = window.menuBar()->addMenu(QObject::tr("&File"));
    QAction* exit = file->addAction(QObject::tr("E&xit"), &window, &QWidget::close);
    exit->setShortcut(QKeySequence::Quit);
    addHelpMenu(window, info);
}

void addHelpMenu(QMainWindow& window, const CompanionInfo& info) {
    QMenu* help = window.menuBar()->addMenu(QObject::tr("&Help"));
    help->addAction(QObject::tr("&About %1...").arg(QString::fromUtf8(info.title)), &window,
                    [&window, info] { showAbout(&window, info); });
}

void showAbout(QWidget* parent, const CompanionInfo& info) {
    QMessageBox::about(parent, QObject::tr("About %1").arg(QString::fromUtf8(info.title)),
                       aboutText(info));
}

void showProblem(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
}

}  // namespace zephos::companion
