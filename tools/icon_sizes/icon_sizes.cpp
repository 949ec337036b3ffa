// icon-sizes: the program icon as PNG files of the desktop's icon-theme sizes, for the
// install. Whole multiples of the drawn size are enlarged pixel for pixel, so the 32 x 32
// drawing stays crisp; other sizes are resampled smoothly.
// Usage: icon-sizes SOURCE OUTPUT_FOLDER NAME SIZE...  writes OUTPUT_FOLDER/SxS/apps/NAME.png
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: icon-sizes SOURCE OUTPUT_FOLDER NAME SIZE...\n");
        return 2;
    }
    QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "icon-sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    source = source.convertToFormat(QImage::Format_ARGB32);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "icon-sizes: bad size %s\n", argv[i]);
            return 2;
        }
        const bool wholeMultiple = size % source.width() == 0 && size % source.height() == 0;
        const QImage scaled = source.scaled(size, size, Qt::IgnoreAspectRatio,
                                            wholeMultiple ? Qt::FastTransformation
                                                          : Qt::SmoothTransformation);
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString path = sizeFolder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(sizeFolder) || !scaled.save(path, "PNG")) {
            std::fprintf(stderr, "icon-sizes: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
