// icon-sizes: the program icon as PNG files of the desktop's icon-theme sizes, for the
// install. Each source is followed by the sizes made from it: a bitmap (BMP, PNG) gives its
// own size pixel for pixel and smaller sizes resampled smoothly; a scalable picture (SVG) is
// drawn afresh at each size, so the large icons stay sharp.
// Usage: icon-sizes OUTPUT_FOLDER NAME SOURCE SIZE... [SOURCE SIZE...]...
//        writes OUTPUT_FOLDER/SxS/apps/NAME.png for every size
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSize(const char* text) { return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text); }

bool isScalable(const QString& path) { return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive); }

// The icon of one size from one source, or a null image with the reason in `error`.
QImage render(const QString& source, int size, QString& error) {
    if (isScalable(source)) {
        QSvgRenderer svg(source);
        if (!svg.isValid()) {
            error = QStringLiteral("cannot read the scalable picture %1").arg(source);
            return {};
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    QImage bitmap(source);
    if (bitmap.isNull()) {
        error = QStringLiteral("cannot read the bitmap %1").arg(source);
        return {};
    }
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (bitmap.width() == size && bitmap.height() == size) return bitmap;
    if (size > bitmap.width() || size > bitmap.height()) {
        error = QStringLiteral("the bitmap %1 is %2 x %3 pixels: a %4-pixel icon from it would be an enlargement")
                    .arg(source).arg(bitmap.width()).arg(bitmap.height()).arg(size);
        return {};
    }
    return bitmap.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || isSize(argv[3])) {
        std::fprintf(stderr, "usage: icon-sizes OUTPUT_FOLDER NAME SOURCE SIZE... [SOURCE SIZE...]...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QString source;
    for (int i = 3; i < argc; ++i) {
        if (!isSize(argv[i])) {
            source = QString::fromLocal8Bit(argv[i]);
            continue;
        }
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "icon-sizes: bad size %s\n", argv[i]);
            return 2;
        }
        QString error;
        const QImage icon = render(source, size, error);
        if (icon.isNull()) {
            std::fprintf(stderr, "icon-sizes: %s\n", qPrintable(error));
            return 1;
        }
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString path = sizeFolder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(sizeFolder) || !icon.save(path, "PNG")) {
            std::fprintf(stderr, "icon-sizes: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
