// The image capture's window: what to capture (the Zephos window, the whole screen, or a
// rectangle dragged out on a still of the screen), after how many seconds, and to which PNG
// or BMP file.
#pragma once

#include "companions/imgcap/screen_capture.h"

#include <QMainWindow>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zephos {

// A still of the screen over the whole screen, on which a rectangle is dragged out; Escape
// or a click without a drag gives it up.
class RectangleChooser : public QWidget {
    Q_OBJECT
public:
    explicit RectangleChooser(const QImage& still);

signals:
    void chosen(QRect area);
    void givenUp();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QImage still_;
    QPoint from_, to_;
    bool dragging_ = false;
};

class ImageCaptureWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ImageCaptureWindow(QWidget* parent = nullptr);

private:
    void startCapture();
    void takeCapture();
    void finishCapture(const QImage& image);
    void formatChanged();
    void browse();
    void report(const QString& text);

    QButtonGroup* area_;
    QSpinBox* delay_;
    QComboBox* format_;
    QLineEdit* file_;
    QPushButton* capture_;
    QLabel* status_;
    CaptureArea chosenArea_ = CaptureArea::zephosWindow;
};

// The default file name: capture-YYYYMMDD-HHMMSS with the type's extension.
QString defaultCaptureName(PictureFileType type);

}  // namespace zephos
