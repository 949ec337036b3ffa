// Reads a screenshot for the smoke tests: finds where a bitmap stands on the screen, and
// counts pixels of a kind inside a rectangle.
//   screenshot_probe find SHOT BITMAP [SCALE]  -> "x y" of the first exact match, exit 1 if none;
//                                                 SCALE: the bitmap as a screen of that whole
//                                                 device pixel ratio shows it (each pixel a square)
//   screenshot_probe red SHOT X Y W H          -> count of track-red pixels (r > 60, g, b < 40)
//   screenshot_probe dark SHOT X Y W H         -> count of pixels with every channel below 100
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool matchesAt(const QImage& shot, const QImage& part, int x, int y) {
    for (int j = 0; j < part.height(); ++j) {
        const QRgb* a = reinterpret_cast<const QRgb*>(shot.constScanLine(y + j)) + x;
        const QRgb* b = reinterpret_cast<const QRgb*>(part.constScanLine(j));
        for (int i = 0; i < part.width(); ++i) {
            if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF)) {
                return false;
            }
        }
    }
    return true;
}

int countPixels(const QImage& shot, int x, int y, int w, int h, bool (*kind)(QRgb)) {
    int count = 0;
    for (int j = y; j < y + h && j < shot.height(); ++j) {
        for (int i = x; i < x + w && i < shot.width(); ++i) {
            if (i >= 0 && j >= 0 && kind(shot.pixel(i, j))) {
                ++count;
            }
        }
    }
    return count;
}

bool isTrackRed(QRgb p) { return qRed(p) > 60 && qGreen(p) < 40 && qBlue(p) < 40; }
bool isDark(QRgb p) { return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_probe find|red|dark SHOT ...\n");
        return 2;
    }
    const QImage shot = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    if (std::strcmp(argv[1], "find") == 0 && (argc == 4 || argc == 5)) {
        QImage part = QImage(QString::fromLocal8Bit(argv[3])).convertToFormat(QImage::Format_RGB32);
        if (part.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 2;
        }
        const int scale = argc == 5 ? std::atoi(argv[4]) : 1;
        if (scale < 1) {
            std::fprintf(stderr, "bad scale %s\n", argv[4]);
            return 2;
        }
        if (scale > 1) part = part.scaled(part.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        for (int y = 0; y + part.height() <= shot.height(); ++y) {
            for (int x = 0; x + part.width() <= shot.width(); ++x) {
                if (matchesAt(shot, part, x, y)) {
                    std::printf("%d %d\n", x, y);
                    return 0;
                }
            }
        }
        return 1;
    }
    if ((std::strcmp(argv[1], "red") == 0 || std::strcmp(argv[1], "dark") == 0) && argc == 7) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
        const bool red = std::strcmp(argv[1], "red") == 0;
        std::printf("%d\n", countPixels(shot, x, y, w, h, red ? isTrackRed : isDark));
        return 0;
    }
    std::fprintf(stderr, "usage: screenshot_probe find|red|dark SHOT ...\n");
    return 2;
}
