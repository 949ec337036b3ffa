// Where the image capture gets its pixels: on X11 the screen itself (the Zephos window's
// rectangle found among the top-level windows by its title or class), on Wayland the
// desktop's screenshot portal, which lets the user pick the window or the area; and the
// picture written whole or not at all.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

namespace zephos {

enum class CaptureArea { zephosWindow, wholeScreen, rectangle };

enum class CaptureBackend {
    x11,       // the program reads the screen itself
    portal,    // Wayland: org.freedesktop.portal.Screenshot does it for the program
    none,      // no way to read the screen here: say why (noCaptureReason)
};

CaptureBackend captureBackend();
QString noCaptureReason();

// X11: the Zephos main window's rectangle on the screen (root coordinates), the topmost
// when several run; empty when none is shown.
QRect findZephosWindow();

// X11: the whole screen as shown now.
QImage grabScreen();

// Wayland: asks the portal for a screenshot (interactive: the portal's own choice of window
// or area); done is called once, with the image or with the reason there is none.
void requestPortalScreenshot(bool interactive, QObject* context,
                             std::function<void(QImage, QString)> done);

// The Zephos window or the whole screen, as the backend gives it: on X11 at once, through the
// portal when its answer comes (the portal asked to let the user pick for the window). done
// is called once, with the image or with the reason there is none.
void captureArea(CaptureArea area, QObject* context, std::function<void(QImage, QString)> done);

enum class PictureFileType { png, bmp };

// Encodes the image and puts it at path through a temporary file renamed over it, so the
// old file, if any, stays whole until the new one is; false with the reason.
bool savePicture(const QImage& image, const QString& path, PictureFileType type, QString& why);

}  // namespace zephos
