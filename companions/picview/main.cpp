// The bitmap viewer, started from the Tools menu as picview32.exe or picview16.exe in the
// working folder: it opens the file named on its command line, else the folder's newest
// BMP or PNG picture.
#include "companions/common/companion.h"
#include "companions/picview/picview_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zephos::companion::setUpApplication(app, {"Bitmap Viewer", ""});
    zephos::PictureViewerWindow window;
    const QStringList args = QApplication::arguments();
    const QString start = args.size() > 1 ? args[1] : zephos::newestPicture(QDir::currentPath());
    if (!start.isEmpty()) window.openFile(start);
    window.show();
    return app.exec();
}
