// The bitmap viewer's window: the picture in a scrolling view at fit, 100 % or 200 %, its
// size, colour depth and file size below, and the BMP and PNG files of its folder one after
// another.
#pragma once

#include "companions/picview/picture_file.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QStringList>

class QLabel;
class QScrollArea;

namespace zephos {

enum class ZoomChoice { fit, actual, doubled };

// The BMP and PNG files of a folder, by name; and the newest of them (none: empty).
QStringList picturesInFolder(const QString& folder);
QString newestPicture(const QString& folder);

class PictureViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PictureViewerWindow(QWidget* parent = nullptr);

    void openFile(const QString& path);
    void showNext(int step);   // +1 next, -1 previous, in the folder's order, wrapping round
    void setZoom(ZoomChoice zoom);
    QString statusText() const;
    QString messageText() const;   // the refusal shown in place of a picture, or empty
    const LoadedPicture& picture() const { return picture_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    void chooseFile();

    QScrollArea* scroll_;
    QLabel* view_;
    QLabel* status_;
    LoadedPicture picture_;
    QString path_;
    ZoomChoice zoom_ = ZoomChoice::fit;
};

}  // namespace zephos
