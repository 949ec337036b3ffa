// The capture's sequence: the window hides, the delay runs, the screen is read (or the
// portal asked), a rectangle is chosen when asked for, and the file is written whole; every
// failure is said in the window's status line and in a box.
#include "companions/imgcap/imgcap_window.h"

#include "companions/common/companion.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace zephos {

namespace {
// Time for the window manager to take this window off the screen before it is read.
constexpr int hideSettleMs = 400;
}

QString defaultCaptureName(PictureFileType type) {
    return QStringLiteral("capture-%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             type == PictureFileType::png ? QStringLiteral("png") : QStringLiteral("bmp"));
}

RectangleChooser::RectangleChooser(const QImage& still) : still_(still) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setCursor(Qt::CrossCursor);
    setGeometry(QGuiApplication::primaryScreen()->virtualGeometry());
}

void RectangleChooser::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), still_);
    painter.fillRect(rect(), QColor(0, 0, 0, 80));
    if (dragging_) {
        const QRect r = QRect(from_, to_).normalized();
        painter.drawImage(r, still_, r);
        painter.setPen(QPen(Qt::red, 1));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void RectangleChooser::mousePressEvent(QMouseEvent* e) {
    from_ = to_ = e->position().toPoint();
    dragging_ = true;
    update();
}

void RectangleChooser::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    to_ = e->position().toPoint();
    update();
}

void RectangleChooser::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_) return;
    to_ = e->position().toPoint();
    dragging_ = false;
    const QRect r = QRect(from_, to_).normalized().intersected(still_.rect());
    close();
    if (r.width() < 2 || r.height() < 2) {
        emit givenUp();
    } else {
        emit chosen(r);
    }
}

void RectangleChooser::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        emit givenUp();
    }
}

ImageCaptureWindow::ImageCaptureWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Image Capture"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    area_ = new QButtonGroup(this);
    const struct {
        const char* text;
        CaptureArea area;
    } areas[] = {{"The &Zephos window", CaptureArea::zephosWindow},
                 {"The &whole screen", CaptureArea::wholeScreen},
                 {"A &rectangle dragged out", CaptureArea::rectangle}};
    for (const auto& a : areas) {
        auto* button = new QRadioButton(tr(a.text), central);
        area_->addButton(button, static_cast<int>(a.area));
        layout->addWidget(button);
    }
    area_->button(static_cast<int>(CaptureArea::zephosWindow))->setChecked(true);

    auto* form = new QFormLayout;
    delay_ = new QSpinBox(central);
    delay_->setRange(0, 60);
    delay_->setValue(2);
    delay_->setSuffix(tr(" s"));
    form->addRow(tr("&Delay:"), delay_);
    format_ = new QComboBox(central);
    format_->addItem(tr("PNG"), static_cast<int>(PictureFileType::png));
    format_->addItem(tr("BMP (24 bits per pixel)"), static_cast<int>(PictureFileType::bmp));
    form->addRow(tr("F&ormat:"), format_);
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit(defaultCaptureName(PictureFileType::png), central);
    auto* browse = new QPushButton(tr("&Browse..."), central);
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse);
    auto* fileLabel = new QLabel(tr("Save &to:"), central);
    fileLabel->setBuddy(file_);
    form->addRow(fileLabel, fileRow);
    layout->addLayout(form);
    capture_ = new QPushButton(tr("&Capture"), central);
    capture_->setDefault(true);
    layout->addWidget(capture_);
    status_ = new QLabel(central);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    layout->addStretch(1);
    setCentralWidget(central);
    companion::addStandardMenus(
        *this, {"Image Capture",
                "Captures the Zephos window, the whole screen or a rectangle dragged out to a "
                "PNG or BMP file after a delay you set; on Wayland through the desktop's "
                "screenshot portal."});

    connect(capture_, &QPushButton::clicked, this, &ImageCaptureWindow::startCapture);
    connect(browse, &QPushButton::clicked, this, &ImageCaptureWindow::browse);
    connect(format_, &QComboBox::currentIndexChanged, this, &ImageCaptureWindow::formatChanged);
    if (captureBackend() == CaptureBackend::none) report(noCaptureReason());
    resize(420, 300);
}

void ImageCaptureWindow::formatChanged() {
    const auto type = static_cast<PictureFileType>(format_->currentData().toInt());
    QString name = file_->text();
    const QString wanted = type == PictureFileType::png ? QStringLiteral(".png") : QStringLiteral(".bmp");
    const QString other = type == PictureFileType::png ? QStringLiteral(".bmp") : QStringLiteral(".png");
    if (name.endsWith(other, Qt::CaseInsensitive)) {
        name.chop(other.size());
        file_->setText(name + wanted);
    }
}

void ImageCaptureWindow::browse() {
    const auto type = static_cast<PictureFileType>(format_->currentData().toInt());
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Capture to"), file_->text(),
        type == PictureFileType::png ? tr("PNG pictures (*.png)") : tr("BMP pictures (*.bmp)"));
    if (!path.isEmpty()) file_->setText(path);
}

void ImageCaptureWindow::report(const QString& text) { status_->setText(text); }

void ImageCaptureWindow::startCapture() {
    const CaptureBackend backend = captureBackend();
    if (backend == CaptureBackend::none) {
        report(noCaptureReason());
        companion::showProblem(this, noCaptureReason());
        return;
    }
    const QString path = file_->text().trimmed();
    if (path.isEmpty()) {
        companion::showProblem(this, tr("Type the name of the file to capture to."));
        return;
    }
    const QFileInfo target(QDir::current(), path);
    if (target.exists()) {
        if (!target.isFile()) {
            companion::showProblem(this, tr("%1 is not a file.").arg(target.filePath()));
            return;
        }
        if (QMessageBox::question(this, tr("Image Capture"),
                                  tr("%1 exists. Replace it?").arg(target.fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    chosenArea_ = static_cast<CaptureArea>(area_->checkedId());
    capture_->setEnabled(false);
    report(delay_->value() > 0 ? tr("Capturing in %n second(s)...", nullptr, delay_->value())
                               : tr("Capturing..."));
    hide();
    QTimer::singleShot(delay_->value() * 1000 + hideSettleMs, this, &ImageCaptureWindow::takeCapture);
}

void ImageCaptureWindow::takeCapture() {
    const auto done = [this](const QImage& image, const QString& why) {
        if (image.isNull()) {
            show();
            capture_->setEnabled(true);
            report(why);
            companion::showProblem(this, why);
        } else {
            finishCapture(image);
        }
    };
    if (chosenArea_ != CaptureArea::rectangle || captureBackend() == CaptureBackend::portal) {
        // The portal shows its own choice of window or area when asked to be interactive.
        captureArea(chosenArea_, this, done);
        return;
    }
    captureArea(CaptureArea::wholeScreen, this, [this, done](const QImage& screen, const QString& why) {
        if (screen.isNull()) {
            done(screen, why);
            return;
        }
        auto* chooser = new RectangleChooser(screen);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        connect(chooser, &RectangleChooser::chosen, this,
                [this, screen](QRect r) { finishCapture(screen.copy(r)); });
        connect(chooser, &RectangleChooser::givenUp, this, [this] {
            show();
            capture_->setEnabled(true);
            report(tr("No rectangle was dragged out; nothing was captured."));
        });
        chooser->show();
        chooser->activateWindow();
    });
}

void ImageCaptureWindow::finishCapture(const QImage& image) {
    show();
    capture_->setEnabled(true);
    const auto type = static_cast<PictureFileType>(format_->currentData().toInt());
    const QString path = QFileInfo(QDir::current(), file_->text().trimmed()).filePath();
    QString why;
    if (!savePicture(image, path, type, why)) {
        report(why);
        companion::showProblem(this, why);
        return;
    }
    report(tr("Captured %1 x %2 pixels to %3.").arg(image.width()).arg(image.height()).arg(path) +
           (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
    // The next capture gets a name of its own unless the user chose one.
    if (QFileInfo(file_->text()).fileName().startsWith(QLatin1String("capture-")))
        file_->setText(defaultCaptureName(type));
}

}  // namespace zephos
