// The image capture, started from the Tools menu as imgcap32.exe or imgcap16.exe in the
// working folder, where it writes its pictures by default.
#include "companions/common/companion.h"
#include "companions/imgcap/imgcap_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zephos::companion::setUpApplication(app, {"Image Capture", ""});
    zephos::ImageCaptureWindow window;
    window.show();
    return app.exec();
}
