// Device contexts (window, memory, printer), pens, brushes, fonts and bitmaps; text, the
// painter's lines (lineTo and its direct pixel path are direct_line.cpp), blits and stretches.
#include "platform/core_state.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrinter>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iconv.h>
#include <strings.h>
#include <vector>

namespace platform {

namespace {

// One painter at a time per paint device (a Qt rule): every window and memory DC that draws
// through a painter shares this one, begun on the image last drawn into.
QPainter sharedPainter;
QImage* sharedTarget = nullptr;

GdiObject stockWhiteBrush;
GdiObject stockBlackPen;
GdiObject stockWhitePen;
GdiObject stockSystemFont;
GdiObject stockBitmap;     // what a fresh memory DC holds: 1 x 1
GdiObject buttonFaceBrush;

std::vector<GdiObject*> penPool;

constexpr int unbounded = INT_MAX / 4;

QRect clipFor(const Window* window) {
    // Top-levels: the whole image, whatever its size at drawing time.
    if (window->kind != WindowKind::Child) return QRect(0, 0, unbounded, unbounded);
    QRect parentClip = clipFor(window->parent);
    const ClassRecord* cls = window->windowClass;
    if (cls && (cls->info.style & csParentDc)) return parentClip;
    return QRect(originInTopLevel(window), window->rect.size()).intersected(parentClip);
}

}  // namespace

// Shift-JIS as Windows code page 932 writes it, through the C library's converter (glibc's
// CP932, whose 0x5C is the backslash as on Windows). A sequence the code page does not
// assign becomes U+FFFD: a lead byte with its trail byte as one character, any other byte
// alone, and the reading goes on after it.
QString decodeShiftJis(const std::string& bytes) {
    QString out;
    const char* units16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    iconv_t converter = iconv_open(units16, "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open(units16, "SHIFT_JIS");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // No converter installed: the ASCII bytes still read.
        for (unsigned char byte : bytes) out += byte < 0x80 ? QChar(byte) : QChar(QChar::ReplacementCharacter);
        return out;
    }
    // A byte yields at most one UTF-16 unit (a double-byte character one unit for two).
    std::vector<char16_t> units(bytes.size() + 1);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outStart = reinterpret_cast<char*>(units.data());
    char* outNext = outStart;
    std::size_t outLeft = units.size() * sizeof(char16_t);
    auto isLead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    auto isTrail = [](unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; };
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &outNext, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        const auto lead = static_cast<unsigned char>(in[0]);
        const std::size_t skipped =
            inLeft >= 2 && isLead(lead) && isTrail(static_cast<unsigned char>(in[1])) ? 2 : 1;
        const char16_t replacement = u'\uFFFD';
        std::memcpy(outNext, &replacement, sizeof replacement);
        outNext += sizeof replacement;
        outLeft -= sizeof replacement;
        in += skipped;
        inLeft -= skipped;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    const auto count = static_cast<qsizetype>((outNext - outStart) / static_cast<std::ptrdiff_t>(sizeof(char16_t)));
    return QString(reinterpret_cast<const QChar*>(units.data()), count);
}

namespace {

QString decodeText(const char* text, int length, int charSet) {
    if (!text) return {};
    if (length < 0) length = static_cast<int>(std::strlen(text));
    if (charSet == 128) return decodeShiftJis(std::string(text, static_cast<std::size_t>(length)));
    return QString::fromLatin1(text, length);
}

QString desktopSansFamily() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString resolveFamily(const QString& requested, int charSet) {
    const QStringList families = QFontDatabase::families();
    auto installed = [&](const QString& name) {
        return std::any_of(families.begin(), families.end(),
                           [&](const QString& f) { return f.compare(name, Qt::CaseInsensitive) == 0; });
    };
    bool japaneseFace = charSet == 128 || requested.contains(QStringLiteral("ゴシック")) ||
                        requested.contains(QStringLiteral("明朝"));
    if (japaneseFace) {
        static const char* const cjkFaces[] = {"MS Gothic", "Noto Sans CJK JP", "Noto Sans JP",
                                               "IPAGothic", "IPAexGothic", "TakaoGothic",
                                               "VL Gothic", "Droid Sans Fallback", "WenQuanYi Zen Hei"};
        if (installed(requested)) return requested;
        for (const char* face : cjkFaces) {
            if (installed(QString::fromLatin1(face))) return QString::fromLatin1(face);
        }
        return desktopSansFamily();
    }
    static const char* const classicFaces[] = {"Helv", "System", "MS Sans Serif", "MS Shell Dlg", ""};
    for (const char* face : classicFaces) {
        if (requested.compare(QString::fromLatin1(face), Qt::CaseInsensitive) == 0) return desktopSansFamily();
    }
    return installed(requested) ? requested : desktopSansFamily();
}

inline QRgb pixelOf(ColourRef c) {
    return 0xFF000000u | (static_cast<QRgb>(redOf(c)) << 16) | (static_cast<QRgb>(greenOf(c)) << 8) |
           static_cast<QRgb>(blueOf(c));
}

// The drawable area of a DC in image coordinates, and the image.
bool drawTarget(DeviceContext* dc, QImage*& image, QRect& bounds) {
    image = dc->targetImage();
    if (!image || image->isNull()) return false;
    bounds = QRect(QPoint(0, 0), image->size());
    if (dc->kind == DcKind::Window) bounds = bounds.intersected(dc->clip);
    return true;
}

QPoint originOf(const DeviceContext* dc) { return dc->kind == DcKind::Window ? dc->origin : QPoint(); }

DeviceContext* newDc(DcKind kind) {
    CoreState& state = core();
    DeviceContext* dc;
    if (!state.dcPool.empty()) {
        dc = state.dcPool.back();
        state.dcPool.pop_back();
    } else {
        dc = new DeviceContext;
    }
    ++state.liveContexts;
    dc->kind = kind;
    dc->window = nullptr;
    dc->topLevel = nullptr;
    dc->origin = QPoint();
    dc->clip = QRect();
    dc->fromBeginPaint = false;
    dc->pen = &stockBlackPen;
    dc->brush = &stockWhiteBrush;
    dc->font = &stockSystemFont;
    for (GdiObject* held : {dc->pen, dc->brush, dc->font}) ++held->selections;
    dc->bitmap = kind == DcKind::Memory ? &stockBitmap : nullptr;
    dc->textColour = 0;
    dc->backgroundColour = 0xFFFFFF;
    dc->position = QPoint();
    dc->stretchMode = 1;
    dc->mapMode = mmText;
    dc->printer = nullptr;
    return dc;
}

void recycleDc(DeviceContext* dc) {
    --core().liveContexts;
    for (GdiObject* held : {dc->pen, dc->brush, dc->font}) {
        if (held) --held->selections;
    }
    dc->pen = dc->brush = dc->font = nullptr;
    if (dc->kind == DcKind::Printer) {
        if (dc->painter.isActive()) dc->painter.end();
        delete dc;
        return;
    }
    dc->window = nullptr;
    dc->topLevel = nullptr;
    dc->bitmap = nullptr;
    core().dcPool.push_back(dc);
}

ColourRef backgroundOf(const Window* window) {
    const ClassRecord* cls = window->windowClass;
    if (cls && cls->info.background) return cls->info.background->colour;
    if (cls && cls->name == "BUTTON") return buttonFaceBrush.colour;
    return rgb(255, 255, 255);
}

// Copies a block between two RGB32 images, clipped to both; source and destination may be the
// same image.
void copyBlock(const QImage& source, QRect from, QImage& destination, QPoint to, const QRect& destBounds) {
    QRect sourceBounds(QPoint(0, 0), source.size());
    QRect clippedFrom = from.intersected(sourceBounds);
    QPoint shift = clippedFrom.topLeft() - from.topLeft();
    QRect target(to + shift, clippedFrom.size());
    QRect clippedTo = target.intersected(destBounds);
    if (clippedTo.isEmpty()) return;
    QPoint sourceTopLeft = clippedFrom.topLeft() + (clippedTo.topLeft() - target.topLeft());
    int width = clippedTo.width();
    int rows = clippedTo.height();
    bool sameImage = source.constBits() == destination.constBits();
    uchar* destBits = destination.bits();
    const uchar* sourceBits = sameImage ? destBits : source.constBits();
    qsizetype sourceStride = source.bytesPerLine();
    qsizetype destStride = destination.bytesPerLine();
    bool bottomUp = sameImage && clippedTo.top() > sourceTopLeft.y();
    for (int i = 0; i < rows; ++i) {
        int row = bottomUp ? rows - 1 - i : i;
        const uchar* s = sourceBits + (sourceTopLeft.y() + row) * sourceStride + sourceTopLeft.x() * 4;
        uchar* d = destBits + (clippedTo.top() + row) * destStride + clippedTo.left() * 4;
        std::memmove(d, s, static_cast<std::size_t>(width) * 4);
    }
}

}  // namespace

void initialiseStockObjects() {
    stockWhiteBrush.kind = ObjectKind::Brush;
    stockWhiteBrush.stock = true;
    stockWhiteBrush.colour = rgb(255, 255, 255);
    buttonFaceBrush = stockWhiteBrush;
    buttonFaceBrush.colour = rgb(192, 192, 192);
    stockBlackPen.kind = ObjectKind::Pen;
    stockBlackPen.stock = true;
    stockBlackPen.colour = 0;
    stockWhitePen = stockBlackPen;
    stockWhitePen.colour = rgb(255, 255, 255);
    stockBitmap.kind = ObjectKind::Bitmap;
    stockBitmap.stock = true;
    stockBitmap.bitmap = QImage(1, 1, QImage::Format_RGB32);
    stockBitmap.bitmap.fill(Qt::black);
    stockSystemFont.kind = ObjectKind::Font;
    stockSystemFont.stock = true;
    FontSpec system;
    system.faceName = "System";
    system.height = 16;
    system.weight = 700;
    stockSystemFont.font = fontFromSpec(system, &stockSystemFont.family);
}

GdiObject* systemFont() { return &stockSystemFont; }

// ---------------------------------------------------------------------------------------------
// The shared painter and dirty tracking.
void forgetImage(const QImage* image) {
    settleQueuedLines();   // the image may be about to change or go
    if (sharedTarget == image) {
        sharedPainter.end();
        sharedTarget = nullptr;
    }
}

void releaseDrawingPools() {
    stopLineThread();
    if (sharedPainter.isActive()) sharedPainter.end();
    sharedTarget = nullptr;
    for (DeviceContext* dc : core().dcPool) delete dc;
    core().dcPool.clear();
    core().dcPool.shrink_to_fit();
    for (GdiObject* pen : penPool) delete pen;
    penPool.clear();
    penPool.shrink_to_fit();
}

void detachDcsFrom(Window* window) {
    settleQueuedLines();
    Window* top = topLevelOf(window);
    if (!top) return;
    auto& open = top->openDcs;
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](DeviceContext* dc) {
                                  if (dc->window != window && window != top) return false;
                                  dc->window = nullptr;   // draws nowhere from now on
                                  dc->topLevel = nullptr;
                                  return true;
                              }),
               open.end());
}

QImage* DeviceContext::targetImage() {
    settleQueuedLines();   // whoever asks reads or draws the pixels
    switch (kind) {
    case DcKind::Window:
        return topLevel ? &topLevel->screen : nullptr;
    case DcKind::Memory:
        return bitmap ? &bitmap->bitmap : nullptr;
    case DcKind::Printer:
        return nullptr;
    }
    return nullptr;
}

QPainter* DeviceContext::activePainter() {
    if (kind == DcKind::Printer) return painter.isActive() ? &painter : nullptr;
    QImage* image = targetImage();
    if (!image || image->isNull() || (kind == DcKind::Memory && bitmap->stock)) return nullptr;
    if (sharedTarget != image) {
        if (sharedTarget) sharedPainter.end();
        sharedTarget = nullptr;
        if (!sharedPainter.begin(image)) return nullptr;
        sharedTarget = image;
    }
    sharedPainter.resetTransform();
    sharedPainter.setRenderHint(QPainter::Antialiasing, false);
    sharedPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    sharedPainter.setRenderHint(QPainter::TextAntialiasing, true);
    sharedPainter.setCompositionMode(QPainter::CompositionMode_Source);
    if (kind == DcKind::Window) {
        sharedPainter.setClipRect(clip.intersected(QRect(QPoint(0, 0), image->size())));
        sharedPainter.translate(origin);
    } else {
        sharedPainter.setClipping(false);
    }
    return &sharedPainter;
}

void DeviceContext::markDirty(const QRect& logical) {
    if (kind != DcKind::Window || !topLevel) return;
    QRect area = logical.translated(origin).intersected(clip);
    if (!area.isEmpty()) topLevel->dirty = topLevel->dirty.united(area);
}

// ---------------------------------------------------------------------------------------------
// Contexts.
DcHandle getDc(WindowHandle window) {
    // The whole screen: a context for compatibility and device caps. The desktop has no image
    // of the layer's own, so it reads and draws nothing.
    if (!window) return newDc(DcKind::Window);
    if (!isLiveWindow(window) || window->kind == WindowKind::Wrapped) return nullptr;
    DeviceContext* dc = newDc(DcKind::Window);
    dc->window = window;
    dc->topLevel = topLevelOf(window);
    dc->origin = originInTopLevel(window);
    dc->clip = clipFor(window);
    dc->topLevel->openDcs.push_back(dc);
    return dc;
}

int releaseDc(WindowHandle, DcHandle dc) {
    if (!dc || dc->kind != DcKind::Window) return 0;
    settleQueuedLines();
    if (dc->topLevel) {   // cleared by detachDcsFrom when the window goes
        auto& open = dc->topLevel->openDcs;
        open.erase(std::remove(open.begin(), open.end(), dc), open.end());
    }
    recycleDc(dc);
    return 1;
}

DcHandle beginPaint(WindowHandle window, PaintInfo& paint) {
    paint = PaintInfo{};
    if (!isLiveWindow(window)) return nullptr;
    QRegion region = window->updateRegion;
    bool erase = window->eraseBackground;
    window->updateRegion = QRegion();
    window->eraseBackground = false;
    if (window->kind == WindowKind::Wrapped) return nullptr;
    DeviceContext* dc = static_cast<DeviceContext*>(getDc(window));
    if (!dc) return nullptr;
    dc->fromBeginPaint = true;
    QRect bounds = region.boundingRect();
    if (!bounds.isEmpty()) dc->clip = dc->clip.intersected(bounds.translated(dc->origin));
    if (erase && !region.isEmpty()) {
        QImage* image = dc->targetImage();
        QRect own = window->kind == WindowKind::Child
                        ? QRect(dc->origin, window->rect.size())
                        : QRect(QPoint(0, 0), image ? image->size() : QSize());
        QRgb fill = pixelOf(backgroundOf(window));
        if (image) {
            QRect imageBounds = QRect(QPoint(0, 0), image->size()).intersected(own);
            for (const QRect& r : region) {
                QRect area = r.translated(dc->origin).intersected(imageBounds);
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
                    std::fill(line + area.left(), line + area.left() + area.width(), fill);
                }
                if (!area.isEmpty()) dc->topLevel->dirty = dc->topLevel->dirty.united(area);
            }
        }
        // The erase covers the children too (no clip-children): a child painted before this
        // paint (the parent's first paint left invalid and offered again later) paints again.
        for (Window* child : window->children) {
            if (child->kind == WindowKind::Child && child->visible) {
                invalidateRegion(child, region.translated(-child->rect.topLeft()), true);
            }
        }
    }
    paint.dc = dc;
    paint.erase = false;   // the layer has erased the background itself
    paint.paintRect = {bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()};
    return dc;
}

bool endPaint(WindowHandle window, const PaintInfo& paint) {
    if (!paint.dc) return false;
    return releaseDc(window, paint.dc) != 0;
}

DcHandle createCompatibleDc(DcHandle) { return newDc(DcKind::Memory); }

DeviceContext* createPrinterDc(QPrinter* printer) {
    if (!printer) return nullptr;
    auto* dc = new DeviceContext;
    ++core().liveContexts;
    dc->kind = DcKind::Printer;
    dc->printer = printer;
    dc->pen = &stockBlackPen;
    dc->brush = &stockWhiteBrush;
    dc->font = &stockSystemFont;
    for (GdiObject* held : {dc->pen, dc->brush, dc->font}) ++held->selections;
    return dc;
}

bool deleteDc(DcHandle dc) {
    if (!dc) return false;
    if (dc->kind == DcKind::Window) return releaseDc(dc->window, dc) != 0;
    if (dc->bitmap && !dc->bitmap->stock) dc->bitmap->selectedInto = nullptr;
    recycleDc(dc);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Objects.
PenHandle createPen(PenStyle style, int width, ColourRef colour) {
    GdiObject* pen;
    if (!penPool.empty()) {
        pen = penPool.back();
        penPool.pop_back();
    } else {
        pen = new GdiObject;
    }
    ++core().livePens;
    pen->kind = ObjectKind::Pen;
    pen->selections = 0;
    pen->penStyle = style;
    pen->penWidth = std::max(0, width);
    pen->colour = colour & 0xFFFFFFu;
    return pen;
}

ObjectHandle getStockObject(StockObject which) {
    switch (which) {
    case StockObject::WhiteBrush: return &stockWhiteBrush;
    case StockObject::BlackPen: return &stockBlackPen;
    case StockObject::WhitePen: return &stockWhitePen;
    case StockObject::SystemFont: return &stockSystemFont;
    }
    return nullptr;
}

ObjectHandle selectObject(DcHandle dc, ObjectHandle object) {
    if (!dc || !object) return nullptr;
    GdiObject* previous = nullptr;
    auto swapIn = [object](GdiObject*& slot) {
        GdiObject* old = slot;
        if (old) --old->selections;
        ++object->selections;
        slot = object;
        return old;
    };
    switch (object->kind) {
    case ObjectKind::Pen:
        previous = swapIn(dc->pen);
        break;
    case ObjectKind::Brush:
        previous = swapIn(dc->brush);
        break;
    case ObjectKind::Font:
        previous = swapIn(dc->font);
        break;
    case ObjectKind::Bitmap:
        if (dc->kind != DcKind::Memory) return nullptr;
        if (object->bitmap.isNull()) return nullptr;
        if (!object->stock && object->selectedInto && object->selectedInto != dc) return nullptr;
        previous = dc->bitmap;
        if (previous && !previous->stock) previous->selectedInto = nullptr;
        dc->bitmap = object;
        if (!object->stock) object->selectedInto = dc;
        break;
    }
    return previous;
}

bool deleteObject(ObjectHandle object) {
    if (!object) return false;
    if (object->stock) return true;
    if (object->kind == ObjectKind::Bitmap) {
        if (object->selectedInto) return false;
        forgetImage(&object->bitmap);
        delete object;
        --core().liveBitmaps;
        return true;
    }
    // A pen, brush or font still selected into a context stays alive: the context would
    // otherwise draw with freed (or recycled) state.
    if (object->selections > 0) return false;
    if (object->kind == ObjectKind::Pen) {
        --core().livePens;
        penPool.push_back(object);
        return true;
    }
    if (object->kind == ObjectKind::Font) --core().liveFonts;
    delete object;
    return true;
}

QFont fontFromSpec(const FontSpec& request, std::string* resolvedFamily) {
    std::string faceBytes = request.faceName ? request.faceName : "";
    bool nonAscii = std::any_of(faceBytes.begin(), faceBytes.end(), [](char c) { return (c & 0x80) != 0; });
    QString requested = (request.charSet == 128 || nonAscii) ? decodeShiftJis(faceBytes)
                                                         : QString::fromLatin1(faceBytes.c_str());
    QString family = resolveFamily(requested, request.charSet);
    QFont font(family);
    // A positive height is the cell height (ascent + descent with internal leading); negative,
    // the character height. Desktop faces run about 1.2 pixel sizes per cell.
    int height = request.height;
    if (height > 0) font.setPixelSize(std::max(1, (height * 10 + 6) / 12));
    else if (height < 0) font.setPixelSize(-height);
    else font.setPixelSize(13);
    int weight = request.weight <= 0 ? 400 : std::clamp(request.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(request.italic);
    font.setUnderline(request.underline);
    font.setStrikeOut(request.strikeOut);
    font.setStyleStrategy(QFont::PreferMatch);
    if (resolvedFamily) *resolvedFamily = family.toStdString();
    return font;
}

FontHandle createFont(const FontSpec& request) {
    if (core().fontCreationRefused) return nullptr;
    auto* font = new GdiObject;
    ++core().liveFonts;
    font->kind = ObjectKind::Font;
    font->charSet = request.charSet;
    font->font = fontFromSpec(request, &font->family);
    return font;
}

const char* resolvedFontFamily(FontHandle font) {
    if (!font || font->kind != ObjectKind::Font) return "";
    return font->family.c_str();
}

// ---------------------------------------------------------------------------------------------
// Text and lines.
ColourRef setTextColour(DcHandle dc, ColourRef colour) {
    if (!dc) return 0xFFFFFFFFu;
    ColourRef previous = dc->textColour;
    dc->textColour = colour & 0xFFFFFFu;
    return previous;
}

ColourRef setBackgroundColour(DcHandle dc, ColourRef colour) {
    if (!dc) return 0xFFFFFFFFu;
    ColourRef previous = dc->backgroundColour;
    dc->backgroundColour = colour & 0xFFFFFFu;
    return previous;
}

namespace {

// Opaque text boxes already drawn, ready to be copied again: a run writes the same progress
// text thousands of times, and shaping it anew each time would cost more than the run.
struct CachedText {
    QFont font;
    QString text;
    ColourRef textColour = 0;
    ColourRef backgroundColour = 0;
    QImage box;
};
constexpr std::size_t textCacheSize = 32;
std::vector<CachedText> textCache;
std::size_t textCacheNext = 0;

const QImage& renderedText(const GdiObject& font, const QString& s, ColourRef textColour,
                           ColourRef backgroundColour) {
    for (const CachedText& entry : textCache) {
        if (entry.textColour == textColour && entry.backgroundColour == backgroundColour &&
            entry.text == s && entry.font == font.font) {
            return entry.box;
        }
    }
    const QFontMetrics metrics(font.font);
    QImage box(std::max(1, metrics.horizontalAdvance(s)), std::max(1, metrics.height()),
               QImage::Format_RGB32);
    box.fill(toQColor(backgroundColour));
    if (!s.isEmpty()) {
        QPainter painter(&box);
        painter.setFont(font.font);
        painter.setPen(toQColor(textColour));
        painter.drawText(QPoint(0, metrics.ascent()), s);
    }
    CachedText entry{font.font, s, textColour, backgroundColour, box};
    if (textCache.size() < textCacheSize) {
        textCache.push_back(std::move(entry));
        return textCache.back().box;
    }
    CachedText& slot = textCache[textCacheNext];
    textCacheNext = (textCacheNext + 1) % textCacheSize;
    slot = std::move(entry);
    return slot.box;
}

}  // namespace

bool textOut(DcHandle dc, int x, int y, const char* text, int length) {
    if (!dc || !text) return false;
    pumpIfDue();
    QPainter* painter = dc->activePainter();
    if (!painter) return false;
    GdiObject* font = dc->font ? dc->font : &stockSystemFont;
    QString s = decodeText(text, length, font->charSet);
    if (dc->kind == DcKind::Printer) {
        painter->setFont(font->font);
        QFontMetrics metrics = painter->fontMetrics();
        QRect box(x, y, metrics.horizontalAdvance(s), metrics.height());
        // Opaque background, text cell from the top, as the old text output drew it.
        painter->fillRect(box, toQColor(dc->backgroundColour));
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setPen(toQColor(dc->textColour));
        painter->drawText(QPoint(x, y + metrics.ascent()), s);
        return true;
    }
    // Opaque background, text cell from the top, as the old text output drew it.
    const QImage& box = renderedText(*font, s, dc->textColour, dc->backgroundColour);
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(x, y), box);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->markDirty(QRect(x, y, box.width(), box.height()));
    settleVectorState();
    return true;
}

const GdiObject* defaultPen() { return &stockBlackPen; }

bool drawLineWithPainter(DeviceContext* dc, QPoint from, QPoint to, const GdiObject* pen) {
    QPainter* painter = dc->activePainter();
    if (!painter) return false;
    QPen qpen(toQColor(pen->colour));
    qpen.setWidth(std::max(1, pen->penWidth));
    qpen.setCapStyle(Qt::FlatCap);
    painter->setPen(qpen);
    painter->drawLine(from, to);
    int grow = std::max(1, pen->penWidth);
    dc->markDirty(QRect(from, to).normalized().adjusted(-grow, -grow, grow, grow));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Blits.
int setStretchBltMode(DcHandle dc, int mode) {
    if (!dc) return 0;
    int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

bool stretchBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source,
                int sourceX, int sourceY, int sourceWidth, int sourceHeight, unsigned rop) {
    if (!destination || !source || rop != ropSrcCopy) return false;
    pumpIfDue();
    QImage* sourceImage = source->targetImage();
    if (!sourceImage || sourceImage->isNull()) return false;
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return true;
    QPoint sourceOrigin = originOf(source);
    // Negative extents mirror, as of old.
    bool mirrorX = (width < 0) != (sourceWidth < 0);
    bool mirrorY = (height < 0) != (sourceHeight < 0);
    QRect target = QRect(x, y, width, height).normalized();
    if (width < 0) target.translate(1, 0);
    if (height < 0) target.translate(0, 1);
    QRect from = QRect(sourceX, sourceY, sourceWidth, sourceHeight).normalized().translated(sourceOrigin);
    if (sourceWidth < 0) from.translate(1, 0);
    if (sourceHeight < 0) from.translate(0, 1);

    QImage* destImage = destination->targetImage();
    if (destImage && !destImage->isNull() && target.size() == from.size() && !mirrorX && !mirrorY) {
        QRect bounds;
        if (!drawTarget(destination, destImage, bounds)) return false;
        copyBlock(*sourceImage, from, *destImage, target.topLeft() + originOf(destination), bounds);
        destination->markDirty(target);
        return true;
    }
    QPainter* painter = destination->activePainter();
    if (!painter) return false;
    QImage block = sourceImage->copy(from);   // also covers drawing an image onto itself
    if (mirrorX || mirrorY) block = block.mirrored(mirrorX, mirrorY);
    painter->drawImage(target, block);
    destination->markDirty(target);
    return true;
}

bool bitBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source,
            int sourceX, int sourceY, unsigned rop) {
    return stretchBlt(destination, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps.
BitmapHandle createCompatibleBitmap(DcHandle, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* bitmap = new GdiObject;
    bitmap->kind = ObjectKind::Bitmap;
    bitmap->bitmap = QImage(width, height, QImage::Format_RGB32);
    if (bitmap->bitmap.isNull()) {
        delete bitmap;
        return nullptr;
    }
    ++core().liveBitmaps;
    bitmap->bitmap.fill(Qt::black);
    return bitmap;
}

BitmapHandle loadBitmap(InstanceHandle instance, const char* name) {
    if (!instance || !name || !instance->files) return nullptr;
    for (std::size_t i = 0; i < instance->fileCount; ++i) {
        const ResourceFile& file = instance->files[i];
        if (!file.name || strcasecmp(file.name, name) != 0) continue;
        QImage image = QImage::fromData(file.bytes, static_cast<int>(file.size), "BMP");
        if (image.isNull()) return nullptr;
        auto* bitmap = new GdiObject;
        ++core().liveBitmaps;
        bitmap->kind = ObjectKind::Bitmap;
        bitmap->bitmap = image.convertToFormat(QImage::Format_RGB32);
        return bitmap;
    }
    return nullptr;
}

bool bitmapSize(BitmapHandle bitmap, int& width, int& height) {
    if (!bitmap || bitmap->kind != ObjectKind::Bitmap) return false;
    width = bitmap->bitmap.width();
    height = bitmap->bitmap.height();
    return true;
}

int getMapMode(DcHandle dc) { return dc ? dc->mapMode : 0; }

int setMapMode(DcHandle dc, int mode) {
    if (!dc || mode != mmText) return 0;   // only the pixel mapping exists here
    int previous = dc->mapMode;
    dc->mapMode = mode;
    return previous;
}

int getDeviceCaps(DcHandle dc, DeviceCap cap) {
    if (!dc) return 0;
    if (dc->kind == DcKind::Printer && dc->printer) {
        QPrinter* printer = dc->printer;
        QRectF mm = printer->pageLayout().paintRect(QPageLayout::Millimeter);
        QRect pixels = printer->pageLayout().paintRectPixels(printer->resolution());
        switch (cap) {
        case DeviceCap::HorzSizeMm: return qRound(mm.width());
        case DeviceCap::VertSizeMm: return qRound(mm.height());
        case DeviceCap::HorzRes: return pixels.width();
        case DeviceCap::VertRes: return pixels.height();
        case DeviceCap::LogPixelsX:
        case DeviceCap::LogPixelsY: return printer->resolution();
        case DeviceCap::BitsPixel: return 24;
        }
        return 0;
    }
    int width = getSystemMetrics(SystemMetric::ScreenWidth);
    int height = getSystemMetrics(SystemMetric::ScreenHeight);
    constexpr int logicalDpi = 96;
    switch (cap) {
    case DeviceCap::HorzSizeMm: return qRound(width * 25.4 / logicalDpi);
    case DeviceCap::VertSizeMm: return qRound(height * 25.4 / logicalDpi);
    case DeviceCap::HorzRes: return width;
    case DeviceCap::VertRes: return height;
    case DeviceCap::LogPixelsX:
    case DeviceCap::LogPixelsY: return logicalDpi;
    case DeviceCap::BitsPixel: return 32;
    }
    return 0;
}

}  // namespace platform
