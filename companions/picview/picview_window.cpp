// The viewer's menus, keys and the presentation of a picture or of the reason it is refused.
#include "companions/picview/picview_window.h"

#include "companions/common/companion.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>

namespace zephos {

namespace {
const QStringList pictureFilters{QStringLiteral("*.bmp"), QStringLiteral("*.png")};
}

QStringList picturesInFolder(const QString& folder) {
    QDir dir(folder);
    dir.setNameFilters(pictureFilters);
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QFileInfo& f : dir.entryInfoList()) paths << f.absoluteFilePath();
    return paths;
}

QString newestPicture(const QString& folder) {
    QDir dir(folder);
    dir.setNameFilters(pictureFilters);
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setSorting(QDir::Time);
    const QFileInfoList files = dir.entryInfoList();
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

PictureViewerWindow::PictureViewerWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Bitmap Viewer"));
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel(scroll_);
    view_->setAlignment(Qt::AlignCenter);
    view_->setWordWrap(true);
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(false);
    setCentralWidget(scroll_);
    scroll_->viewport()->installEventFilter(this);
    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &PictureViewerWindow::chooseFile);
    file->addAction(tr("&Next"), QKeySequence(Qt::Key_PageDown), this, [this] { showNext(1); });
    file->addAction(tr("&Previous"), QKeySequence(Qt::Key_PageUp), this, [this] { showNext(-1); });
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    auto* zooms = new QActionGroup(this);
    const struct {
        const char* text;
        ZoomChoice zoom;
        QKeySequence key;
    } choices[] = {{"&Fit to Window", ZoomChoice::fit, QKeySequence(Qt::Key_F)},
                   {"&100 %", ZoomChoice::actual, QKeySequence(Qt::Key_1)},
                   {"&200 %", ZoomChoice::doubled, QKeySequence(Qt::Key_2)}};
    for (const auto& c : choices) {
        QAction* a = view->addAction(tr(c.text), c.key, this, [this, z = c.zoom] { setZoom(z); });
        a->setCheckable(true);
        a->setChecked(c.zoom == zoom_);
        zooms->addAction(a);
    }
    companion::addHelpMenu(*this, {
        "Bitmap Viewer", "Shows BMP and PNG pictures (the exports of Zephos among them) at fit, "
                         "100 % or 200 %, with their size and colour depth, one after another "
                         "in their folder; a damaged file is refused with the reason."});
    resize(720, 560);
    present();
}

void PictureViewerWindow::chooseFile() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open a Picture"), path_.isEmpty() ? QDir::currentPath() : QFileInfo(path_).path(),
        tr("Pictures (*.bmp *.png *.BMP *.PNG);;All files (*)"));
    if (!path.isEmpty()) openFile(path);
}

void PictureViewerWindow::openFile(const QString& path) {
    path_ = QFileInfo(path).absoluteFilePath();
    picture_ = loadPicture(path_);
    present();
}

void PictureViewerWindow::showNext(int step) {
    const QString folder = path_.isEmpty() ? QDir::currentPath() : QFileInfo(path_).path();
    const QStringList all = picturesInFolder(folder);
    if (all.isEmpty()) return;
    qsizetype at = all.indexOf(path_);
    if (at < 0) {
        // The shown file is gone or was never one of the folder's: start from the first.
        at = step > 0 ? -1 : 0;
    }
    const qsizetype n = all.size();
    openFile(all[static_cast<int>(((at + step) % n + n) % n)]);
}

void PictureViewerWindow::setZoom(ZoomChoice zoom) {
    zoom_ = zoom;
    present();
}

QString PictureViewerWindow::statusText() const { return status_->text(); }

QString PictureViewerWindow::messageText() const {
    return picture_.ok ? QString() : view_->text();
}

// Fit follows the view's own size, which the layout settles only after the window is shown.
bool PictureViewerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
        zoom_ == ZoomChoice::fit)
        present();
    return QMainWindow::eventFilter(watched, event);
}

void PictureViewerWindow::present() {
    const QSize area = scroll_->viewport()->size();
    if (path_.isEmpty()) {
        view_->setPixmap({});
        view_->setText(tr("No BMP or PNG picture in this folder.\nOpen one with File > Open."));
        view_->resize(area);
        status_->setText(QDir::currentPath());
        setWindowTitle(tr("Bitmap Viewer"));
        return;
    }
    const QFileInfo info(path_);
    setWindowTitle(tr("%1 - Bitmap Viewer").arg(info.fileName()));
    if (!picture_.ok) {
        view_->setPixmap({});
        view_->setText(picture_.error);
        view_->resize(area);
        status_->setText(tr("%1: not shown").arg(info.fileName()));
        return;
    }
    const QImage& image = picture_.image;
    QSize size = image.size();
    int percent = 100;
    switch (zoom_) {
    case ZoomChoice::fit:
        size = image.size().scaled(area.boundedTo(QSize(1 << 15, 1 << 15)).expandedTo(QSize(1, 1)),
                                   Qt::KeepAspectRatio);
        percent = image.width() > 0 ? qRound(100.0 * size.width() / image.width()) : 100;
        break;
    case ZoomChoice::actual: break;
    case ZoomChoice::doubled:
        size = image.size() * 2;
        percent = 200;
        break;
    }
    // Enlarged pixel for pixel, so the plot's lines stay sharp; reduced smoothly.
    const Qt::TransformationMode mode =
        size.width() >= image.width() ? Qt::FastTransformation : Qt::SmoothTransformation;
    view_->setText({});
    view_->setPixmap(QPixmap::fromImage(size == image.size() ? image
                                                             : image.scaled(size, Qt::IgnoreAspectRatio, mode)));
    view_->resize(size.expandedTo(area));
    const QStringList all = picturesInFolder(info.path());
    const qsizetype at = all.indexOf(path_);
    status_->setText(tr("%1   %2 x %3 pixels, %4   %5 bytes   %6 %   %7 of %8")
                         .arg(info.fileName())
                         .arg(picture_.header.width)
                         .arg(picture_.header.height)
                         .arg(QString::fromStdString(picture_.header.depthText))
                         .arg(QLocale::c().toString(picture_.fileBytes))
                         .arg(percent)
                         .arg(at + 1)
                         .arg(all.size()));
}

}  // namespace zephos
