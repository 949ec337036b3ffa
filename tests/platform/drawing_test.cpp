// Drawing through device contexts: line end points left undrawn, child contexts offset and
// clipped, opaque text that erases when drawn again in white, memory bitmaps with blits and
// nearest-neighbour stretches, bitmaps from resources, and the screen image as presented.
#include "recording_window.h"

#include "platform/internal.h"
#include "platform/test_hooks.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;
using namespace platform_test;

constexpr ColourRef white = rgb(255, 255, 255);
constexpr ColourRef red = rgb(255, 0, 0);

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder() = Recorder{};
        window = makeTestWindow(320, 260);
        ASSERT_NE(window, nullptr);
        clear();
    }
    void TearDown() override {
        destroyWindow(window);
        drainMessages();
    }
    void clear() {
        DcHandle dc = getDc(window);
        DcHandle memory = createCompatibleDc(dc);
        BitmapHandle blank = createCompatibleBitmap(dc, 400, 400);
        ObjectHandle old = selectObject(memory, blank);
        PenHandle pen = createPen(PenStyle::Solid, 1, white);
        ObjectHandle oldPen = selectObject(memory, pen);
        for (int y = 0; y < 400; ++y) {
            moveTo(memory, 0, y, nullptr);
            lineTo(memory, 400, y);
        }
        bitBlt(dc, 0, 0, 400, 400, memory, 0, 0, ropSrcCopy);
        selectObject(memory, oldPen);
        deleteObject(pen);
        selectObject(memory, old);
        deleteObject(blank);
        deleteDc(memory);
        releaseDc(window, dc);
    }
    ColourRef at(int x, int y) const { return hooks::screenPixel(window, x, y); }
    WindowHandle window = nullptr;
};

struct LineCase {
    const char* name;
    Point from, to;
    Point alsoDrawn;   // a pixel on the way
};

TEST_F(DrawingTest, LinesLeaveTheirEndPointUndrawn) {
    const LineCase cases[] = {
        {"right", {10, 10}, {20, 10}, {15, 10}},
        {"left", {40, 10}, {30, 10}, {35, 10}},
        {"down", {10, 20}, {10, 30}, {10, 25}},
        {"up", {20, 40}, {20, 30}, {20, 35}},
        {"diagonal down-right", {50, 50}, {60, 60}, {55, 55}},
        {"diagonal up-left", {80, 80}, {70, 70}, {75, 75}},
        {"diagonal down-left", {100, 50}, {90, 60}, {95, 55}},
        {"shallow", {110, 100}, {130, 104}, {120, 102}},
        {"steep", {140, 100}, {144, 120}, {142, 110}},
        {"one pixel long", {150, 150}, {151, 150}, {150, 150}},
    };
    DcHandle dc = getDc(window);
    PenHandle pen = createPen(PenStyle::Solid, 1, red);
    ObjectHandle old = selectObject(dc, pen);
    for (const LineCase& c : cases) {
        moveTo(dc, c.from.x, c.from.y, nullptr);
        ASSERT_TRUE(lineTo(dc, c.to.x, c.to.y));
        EXPECT_EQ(at(c.from.x, c.from.y), red) << c.name << ": start";
        EXPECT_EQ(at(c.alsoDrawn.x, c.alsoDrawn.y), red) << c.name << ": on the way";
        EXPECT_EQ(at(c.to.x, c.to.y), white) << c.name << ": end point";
    }
    // A zero-length line draws nothing at all; the position moves to the end.
    moveTo(dc, 200, 200, nullptr);
    lineTo(dc, 200, 200);
    EXPECT_EQ(at(200, 200), white);
    Point previous;
    moveTo(dc, 5, 5, &previous);
    EXPECT_EQ(previous.x, 200);
    EXPECT_EQ(previous.y, 200);
    EXPECT_FALSE(deleteObject(pen)) << "still selected: the context keeps drawing with it";
    moveTo(dc, 230, 220, nullptr);
    lineTo(dc, 240, 220);
    EXPECT_EQ(at(230, 220), red);
    selectObject(dc, old);
    EXPECT_TRUE(deleteObject(pen));
    // The default pen is black; a line running off the image is clipped, not refused.
    moveTo(dc, 300, 5, nullptr);
    EXPECT_TRUE(lineTo(dc, 5000, 5));
    EXPECT_EQ(at(310, 5), rgb(0, 0, 0));
    releaseDc(window, dc);
}

// drawLines and queueLines against moveTo and lineTo with a pen of each line's colour, on a child
// window's context (offset and clipped to the child) and on a memory bitmap: the same pixels,
// lines running off every edge, crossing each other in other colours, and of no length at all.
TEST_F(DrawingTest, BatchedLinesGiveThePixelsOfLineToInEachColour) {
    const ColouredLine lines[] = {
        {5, 5, 40, 5, red},          {40, 2, 5, 30, rgb(0, 0, 255)}, {-20, 10, 30, 70, rgb(90, 0, 0)},
        {55, -8, 58, 40, rgb(1, 2, 3)}, {10, 40, 90, 45, rgb(200, 0, 0)}, {20, 20, 20, 20, red},
        {30, 25, 31, 25, rgb(0, 128, 0)}, {59, 49, 200, 300, red},        {-5, -5, -1, -1, red},
    };
    constexpr int w = 60, h = 50, step = 100;
    // The reference: one pen and one lineTo a line. Returns the pen to select back.
    auto oneByOne = [&](DcHandle dc) {
        ObjectHandle original = nullptr;
        for (const ColouredLine& l : lines) {
            PenHandle pen = createPen(PenStyle::Solid, 1, l.colour);
            ObjectHandle previous = selectObject(dc, pen);
            if (original == nullptr) original = previous;
            else deleteObject(previous);
            moveTo(dc, l.x0, l.y0, nullptr);
            lineTo(dc, l.x1, l.y1);
        }
        deleteObject(selectObject(dc, original));
    };
    using Batch = bool (*)(DcHandle, const ColouredLine*, std::size_t);
    const Batch batches[] = {drawLines, queueLines};
    auto batched = [&](DcHandle dc, Batch batch) {
        ASSERT_TRUE(batch(dc, lines, std::size(lines)));
        Point position;
        moveTo(dc, 0, 0, &position);
        EXPECT_EQ(position.x, -1);   // the last line's end
        EXPECT_EQ(position.y, -1);
    };
    // Way 0 is the reference, ways 1 and 2 the batches; each ends with a line of the DC's pen,
    // which is still the default one.
    auto draw = [&](DcHandle dc, int way) {
        if (way == 0) {
            oneByOne(dc);
        } else {
            batched(dc, batches[way - 1]);
        }
        moveTo(dc, 0, h - 1, nullptr);
        lineTo(dc, 3, h - 1);
    };
    WindowHandle children[3];
    for (int i = 0; i < 3; ++i) {
        children[i] = createWindow(0, "ZephosTestChild", "", wsChild | wsVisible, 10 + step * i, 10, w, h, window,
                                   7 + i, nullptr, nullptr);
    }
    drainMessages();
    for (int i = 0; i < 3; ++i) {
        DcHandle dc = getDc(children[i]);
        draw(dc, i);
        releaseDc(children[i], dc);
    }
    // The memory bitmaps, blitted below the children.
    DcHandle screenDc = getDc(window);
    for (int i = 0; i < 3; ++i) {
        DcHandle memory = createCompatibleDc(screenDc);
        BitmapHandle bitmap = createCompatibleBitmap(screenDc, w, h);   // black
        ObjectHandle old = selectObject(memory, bitmap);
        draw(memory, i);
        bitBlt(screenDc, 10 + step * i, 100, w, h, memory, 0, 0, ropSrcCopy);
        selectObject(memory, old);
        deleteObject(bitmap);
        deleteDc(memory);
    }
    releaseDc(window, screenDc);
    for (int way = 1; way < 3; ++way) {
        SCOPED_TRACE(way == 1 ? "drawLines" : "queueLines");
        int drawn = 0, differing = 0;
        for (int top : {10, 100}) {
            for (int y = top - 5; y < top + h + 5; ++y) {
                for (int x = 5; x < 10 + w + 5; ++x) {
                    differing += at(x, y) != at(x + step * way, y) ? 1 : 0;
                    drawn += at(x + step * way, y) != white && at(x + step * way, y) != rgb(0, 0, 0) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(drawn, 300);
        EXPECT_EQ(at(10 + step * way + w, 10 + 5), white) << "clipped to the child";
    }
    EXPECT_FALSE(drawLines(nullptr, lines, 1));
    EXPECT_FALSE(queueLines(nullptr, lines, 1));
}

// Queued lines stand in the picture in their place among the other calls: a text drawn after
// them covers them and lines queued after the text cover it; more lines than the line thread
// holds at once; the screen read while lines wait. The same calls with lineTo on the right half
// give the very same pixels, and a present shows the queued lines. A line queued just before the
// window grows is in the grown image, which keeps the old one's pixels until the repaint.
TEST_F(DrawingTest, QueuedLinesStandInTheirPlaceAmongTheOtherCalls) {
    constexpr int half = 150;
    std::vector<ColouredLine> fan, over;
    for (int i = 0; i < 50000; ++i) {   // more than the thread takes at once
        fan.push_back({5 + i % 97, 5 + i % 89, 140 - i % 83, 120 - i % 71, rgb(static_cast<unsigned>(i) & 0xFFu, 0, 0)});
    }
    for (int i = 0; i < 40; ++i) over.push_back({10 + i, 30, 60, 5 + 3 * i, rgb(0, 0, 200)});
    auto oneByOne = [](DcHandle dc, const std::vector<ColouredLine>& lines, int dx) {
        ObjectHandle original = nullptr;
        ColourRef current = 0x01000000u;
        for (const ColouredLine& l : lines) {
            if (l.colour != current) {
                ObjectHandle previous = selectObject(dc, createPen(PenStyle::Solid, 1, l.colour));
                if (original == nullptr) original = previous;
                else deleteObject(previous);
                current = l.colour;
            }
            moveTo(dc, l.x0 + dx, l.y0, nullptr);
            lineTo(dc, l.x1 + dx, l.y1);
        }
        deleteObject(selectObject(dc, original));
    };
    DcHandle dc = getDc(window);
    ASSERT_TRUE(queueLines(dc, fan.data(), fan.size()));
    oneByOne(dc, fan, half);
    ASSERT_TRUE(textOut(dc, 20, 25, "covering", 8));
    ASSERT_TRUE(textOut(dc, 20 + half, 25, "covering", 8));
    ASSERT_TRUE(queueLines(dc, over.data(), over.size()));
    // Read while the last lines may still wait: the read waits for them.
    const hooks::ScreenCopy early = hooks::readScreen(window);
    oneByOne(dc, over, half);
    const hooks::ScreenCopy screen = hooks::readScreen(window);
    int differing = 0, earlyDiffering = 0, blue = 0;
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < half; ++x) {
            differing += screen.pixel(x, y) != screen.pixel(x + half, y) ? 1 : 0;
            earlyDiffering += early.pixel(x, y) != screen.pixel(x + half, y) ? 1 : 0;
            blue += screen.pixel(x, y) == rgb(0, 0, 200) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(earlyDiffering, 0);
    EXPECT_GT(blue, 500);
    hooks::processEvents();
    hooks::processEvents();
    QImage shown = window->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), window->screen.size());
    EXPECT_EQ(shown, window->screen);

    const std::vector<ColouredLine> last{{2, 160, 140, 200, rgb(0, 90, 0)}};
    ASSERT_TRUE(queueLines(dc, last.data(), last.size()));
    Rect frame;
    getWindowRect(window, frame);
    hooks::placeWindow(window, {frame.left, frame.top, frame.left + 400, frame.top + 300});
    const hooks::ScreenCopy grown = hooks::readScreen(window);
    releaseDc(window, dc);
    EXPECT_GT(grown.width, 320);
    int green = 0;
    for (int y = 155; y < 205; ++y)
        for (int x = 0; x < half; ++x) green += grown.pixel(x, y) == rgb(0, 90, 0) ? 1 : 0;
    EXPECT_EQ(green, 138);   // every pixel of the line but its end point
}

TEST_F(DrawingTest, ChildContextsAreOffsetAndClippedUnlessTheyShareTheParents) {
    WindowHandle child = createWindow(0, "ZephosTestChild", "", wsChild | wsVisible, 50, 60, 20, 10, window, 5,
                                      nullptr, nullptr);
    WindowHandle shared = createWindow(0, "ZephosTestParentDcChild", "", wsChild | wsVisible, 50, 120, 20, 10,
                                       window, 6, nullptr, nullptr);
    drainMessages();
    for (WindowHandle w : {child, shared}) {
        DcHandle dc = getDc(w);
        moveTo(dc, 0, 0, nullptr);
        lineTo(dc, 100, 0);
        releaseDc(w, dc);
    }
    EXPECT_EQ(at(50, 60), rgb(0, 0, 0));
    EXPECT_EQ(at(69, 60), rgb(0, 0, 0));
    EXPECT_EQ(at(70, 60), white) << "clipped to the child";
    EXPECT_EQ(at(49, 60), white);
    EXPECT_EQ(at(50, 120), rgb(0, 0, 0));
    EXPECT_EQ(at(120, 120), rgb(0, 0, 0)) << "a parent-DC child draws over the parent";
    hooks::ScreenCopy inChild = hooks::readScreen(child);
    EXPECT_EQ(inChild.width, 20);
    EXPECT_EQ(inChild.height, 10);
    EXPECT_EQ(inChild.pixel(0, 0), rgb(0, 0, 0));
    Point p{0, 0};
    Rect frame;
    getWindowRect(child, frame);
    p = {frame.left + 3, frame.top + 4};
    ASSERT_TRUE(screenToClient(child, p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
}

TEST_F(DrawingTest, TextIsOpaqueSoWritingItAgainInWhiteErasesIt) {
    DcHandle dc = getDc(window);
    const char* text = "Ion Source 100 kV";
    ASSERT_TRUE(textOut(dc, 20, 200, text, static_cast<int>(std::strlen(text))));
    hooks::ScreenCopy drawn = hooks::readScreen(window);
    int dark = 0;
    for (int y = 195; y < 230; ++y)
        for (int x = 15; x < 200; ++x) dark += drawn.pixel(x, y) != white;
    EXPECT_GT(dark, 20);
    setTextColour(dc, white);
    textOut(dc, 20, 200, text, static_cast<int>(std::strlen(text)));
    hooks::ScreenCopy erased = hooks::readScreen(window);
    for (int y = 0; y < erased.height; ++y)
        for (int x = 0; x < erased.width; ++x) ASSERT_EQ(erased.pixel(x, y), white) << x << "," << y;
    releaseDc(window, dc);
}

TEST_F(DrawingTest, MemoryBitmapsBlitAndStretchNearestNeighbour) {
    DcHandle dc = getDc(window);
    DcHandle memory = createCompatibleDc(dc);
    BitmapHandle bitmap = createCompatibleBitmap(dc, 3, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(selectObject(dc, bitmap), nullptr) << "a bitmap does not go into a window context";
    ObjectHandle old = selectObject(memory, bitmap);
    ASSERT_NE(old, nullptr);
    DcHandle other = createCompatibleDc(dc);
    EXPECT_EQ(selectObject(other, bitmap), nullptr) << "already selected elsewhere";
    deleteDc(other);
    EXPECT_FALSE(deleteObject(bitmap)) << "still selected";
    const ColourRef colours[2][3] = {{red, rgb(0, 255, 0), rgb(0, 0, 255)}, {white, rgb(128, 128, 0), 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            PenHandle pen = createPen(PenStyle::Solid, 1, colours[y][x]);
            ObjectHandle p = selectObject(memory, pen);
            moveTo(memory, x, y, nullptr);
            lineTo(memory, x + 1, y);
            selectObject(memory, p);
            deleteObject(pen);
        }
    ASSERT_TRUE(bitBlt(dc, 10, 10, 3, 2, memory, 0, 0, ropSrcCopy));
    setStretchBltMode(dc, stretchColourOnColour);
    ASSERT_TRUE(stretchBlt(dc, 100, 100, 9, 4, memory, 0, 0, 3, 2, ropSrcCopy));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(at(10 + x, 10 + y), colours[y][x]);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    EXPECT_EQ(at(100 + 3 * x + dx, 100 + 2 * y + dy), colours[y][x]) << x << "," << y;
        }
    EXPECT_EQ(at(109, 100), white);

    // Reading the window back: a capture through a window context sees the image.
    BitmapHandle capture = createCompatibleBitmap(dc, 3, 2);
    selectObject(memory, capture);
    ASSERT_TRUE(bitBlt(memory, 0, 0, 3, 2, dc, 10, 10, ropSrcCopy));
    EXPECT_EQ(capture->bitmap.pixel(0, 0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(capture->bitmap.pixel(2, 1) & 0xFFFFFFu, 0x000000u);
    selectObject(memory, old);
    EXPECT_TRUE(deleteObject(bitmap));
    EXPECT_TRUE(deleteObject(capture));
    deleteDc(memory);
    releaseDc(window, dc);
}

TEST_F(DrawingTest, BitmapsLoadFromTheModuleWithoutRegardToCase) {
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 128));
    picture.setPixel(3, 2, qRgb(255, 255, 0));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    const ResourceFile files[] = {
        {"GapUp", reinterpret_cast<const unsigned char*>(bmp.constData()), static_cast<std::size_t>(bmp.size())},
        {"Broken", reinterpret_cast<const unsigned char*>("BMnot"), 5},
    };
    Module module{files, 2, nullptr, 0, nullptr, 0};
    BitmapHandle loaded = loadBitmap(&module, "gapup");
    ASSERT_NE(loaded, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(bitmapSize(loaded, w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(loadBitmap(&module, "Missing"), nullptr);
    EXPECT_EQ(loadBitmap(&module, "Broken"), nullptr);
    DcHandle dc = getDc(window);
    DcHandle memory = createCompatibleDc(dc);
    EXPECT_EQ(selectObject(memory, nullptr), nullptr);
    ObjectHandle old = selectObject(memory, loaded);
    bitBlt(dc, 30, 30, 4, 3, memory, 0, 0, ropSrcCopy);
    EXPECT_EQ(at(30, 30), rgb(0, 128, 128));
    EXPECT_EQ(at(33, 32), rgb(255, 255, 0));
    selectObject(memory, old);
    deleteObject(loaded);
    deleteDc(memory);
    releaseDc(window, dc);
}

TEST_F(DrawingTest, TheScreenPresentsTheImage) {
    DcHandle dc = getDc(window);
    PenHandle pen = createPen(PenStyle::Solid, 1, rgb(0, 0, 255));
    ObjectHandle old = selectObject(dc, pen);
    for (int i = 0; i < 50; ++i) {
        moveTo(dc, 10 + i, 20, nullptr);
        lineTo(dc, 100, 120 + i);
    }
    selectObject(dc, old);
    deleteObject(pen);
    releaseDc(window, dc);
    long before = hooks::presentCount();
    hooks::processEvents();
    hooks::processEvents();
    EXPECT_GT(hooks::presentCount(), before);
    QWidget* client = window->client;
    QImage shown = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), window->screen.size());
    EXPECT_EQ(shown, window->screen);
}

TEST_F(DrawingTest, AContextHeldAcrossAResizeDrawsIntoTheNewImage) {
    // The window picture keeps its context from capture to release while the user resizes.
    DcHandle held = getDc(window);
    moveTo(held, 5, 5, nullptr);
    lineTo(held, 15, 5);
    textOut(held, 5, 20, "before", 6);
    Rect frame;
    getWindowRect(window, frame);
    hooks::placeWindow(window, {frame.left, frame.top, frame.left + 600, frame.top + 450});
    drainMessages();
    Rect client;
    getClientRect(window, client);
    ASSERT_GT(client.right, 500);
    PenHandle pen = createPen(PenStyle::Solid, 1, red);
    ObjectHandle old = selectObject(held, pen);
    moveTo(held, 400, 300, nullptr);
    lineTo(held, 500, 300);
    EXPECT_TRUE(textOut(held, 400, 320, "after", 5));
    selectObject(held, old);
    deleteObject(pen);
    releaseDc(window, held);
    hooks::ScreenCopy screen = hooks::readScreen(window);
    EXPECT_EQ(screen.width, client.right);
    EXPECT_EQ(screen.pixel(450, 300), red);
    EXPECT_EQ(screen.pixel(500, 300), white);
    int dark = 0;
    for (int y = 318; y < 345; ++y)
        for (int x = 398; x < 460; ++x) dark += screen.pixel(x, y) != white;
    EXPECT_GT(dark, 10);
}

TEST_F(DrawingTest, FontFacesMapToDesktopFaces) {
    FontSpec helv;
    helv.height = 12;
    helv.charSet = 255;
    helv.faceName = "Helv";
    FontSpec system = helv;
    system.faceName = "System";
    FontSpec gothic = helv;
    gothic.charSet = 128;
    gothic.faceName = "\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E";
    EXPECT_EQ(decodeShiftJis(gothic.faceName), QString::fromUtf8("ＭＳゴシック"));
    EXPECT_EQ(decodeShiftJis("\x82\x60\x82\x81\x82\x4F\x82\xA0 Helv"), QString::fromUtf8("Ａａ０あ Helv"));
    FontHandle a = createFont(helv);
    FontHandle b = createFont(system);
    FontHandle c = createFont(gothic);
    EXPECT_STRNE(resolvedFontFamily(a), "");
    EXPECT_STREQ(resolvedFontFamily(a), resolvedFontFamily(b));
    EXPECT_STRNE(resolvedFontFamily(c), "");
    EXPECT_STRNE(resolvedFontFamily(a), "Helv");
    DcHandle dc = getDc(window);
    ObjectHandle old = selectObject(dc, c);
    EXPECT_TRUE(textOut(dc, 10, 10, "Copy", 4));
    selectObject(dc, old);
    releaseDc(window, dc);
    deleteObject(a);
    deleteObject(b);
    deleteObject(c);
}

}  // namespace

// The code page through the C library: kanji and full-width forms read as such, and what code
// page 932 does not assign reads as U+FFFD without losing what follows.
TEST(ShiftJisTest, DecodesCodePage932ThroughTheCLibrary) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳゴシック"},
        {"\x82\x6C\x82\x72\x81\x40\x96\xBE\x92\xA9", "ＭＳ　明朝"},   // a Japanese face name
        {"\x8A\xBF\x8E\x9A\x82\xC5\x95\x5C\x8E\xA6", "漢字で表示"},     // kanji, 0x5C as a trail byte
        {"\x82\x60\x82\x81\x82\x4F\x82\xA0 Helv", "Ａａ０あ Helv"},
        {"\xB1\xB2 C:\\data", "ｱｲ C:\\data"},                         // half-width kana; 0x5C alone
        {"\x85\x40" "A", "\xEF\xBF\xBD" "A"},                         // unassigned double byte
        {"\xA0\xFD" "B", "\xEF\xBF\xBD\xEF\xBF\xBD" "B"},             // unassigned single bytes
        {"\x8A\xBF\x8E", "漢\xEF\xBF\xBD"},                            // a lead byte at the end
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeShiftJis(c.bytes), QString::fromUtf8(c.text)) << c.text;
    }
}

namespace {

// The layer counts what the program holds: each object counts from its making until it is
// given back, a pen or font still selected into a context is not given back by deleteObject,
// and with everything returned the counts are where they started.
TEST_F(DrawingTest, LiveObjectCountsFollowEveryMakingAndGivingBack) {
    const hooks::LiveObjects before = hooks::liveObjects();
    EXPECT_GE(before.windows, 1);
    DcHandle dc = getDc(window);
    DcHandle memory = createCompatibleDc(dc);
    PenHandle pen = createPen(PenStyle::Solid, 1, red);
    FontSpec request;
    request.height = 12;
    FontHandle font = createFont(request);
    BitmapHandle bitmap = createCompatibleBitmap(dc, 10, 10);
    hooks::LiveObjects held = hooks::liveObjects();
    EXPECT_EQ(held.contexts, before.contexts + 2);
    EXPECT_EQ(held.pens, before.pens + 1);
    EXPECT_EQ(held.fonts, before.fonts + 1);
    EXPECT_EQ(held.bitmaps, before.bitmaps + 1);

    ObjectHandle oldPen = selectObject(memory, pen);
    EXPECT_FALSE(deleteObject(pen));   // still selected: it stays, and counts
    EXPECT_EQ(hooks::liveObjects().pens, before.pens + 1);
    selectObject(memory, oldPen);
    EXPECT_TRUE(deleteObject(pen));
    EXPECT_TRUE(deleteObject(font));
    EXPECT_TRUE(deleteObject(bitmap));
    deleteDc(memory);
    releaseDc(window, dc);
    EXPECT_EQ(hooks::liveObjects(), before);

    WindowHandle second = makeTestWindow(100, 100);
    EXPECT_EQ(hooks::liveObjects().windows, before.windows + 1);
    destroyWindow(second);
    EXPECT_EQ(hooks::liveObjects(), before);
}

}  // namespace
