// Save As, Print and Copy driven as the menu sends them after a real run, with a known
// pattern drawn over the band: the BMP file checked byte by byte and read back by
// ImageMagick and by the Tools menu's bitmap viewer, failed saves that leave the old file
// whole, pages printed to PDF and read back with poppler's tools, the print zoom dialog, and
// the clipboard image.
#include "program_fixture.h"

#include "companions/picview/picture_file.h"

#include "picture/bmp_export.h"
#include "picture/print_picture.h"
#include "picture/window_picture.h"
#include "resources/resource_ids.h"
#include "file_checks.h"
#include "step_faults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zephos::e2e {
namespace {

namespace fs = std::filesystem;
using platform::rgb;
using platform::hooks::ScreenCopy;

constexpr platform::ColourRef white = rgb(255, 255, 255);

// Colours drawn as columns across the band: each palette colour, then colours between
// them with the index the nearest-colour conversion gives them.
struct Stripe {
    platform::ColourRef colour;
    int index;
};
const Stripe stripes[] = {
    {rgb(0, 0, 0), 0},        {rgb(128, 0, 0), 1},      {rgb(0, 128, 0), 2},
    {rgb(128, 128, 0), 3},    {rgb(0, 0, 128), 4},      {rgb(128, 0, 128), 5},
    {rgb(0, 128, 128), 6},    {rgb(192, 192, 192), 7},  {rgb(128, 128, 128), 8},
    {rgb(255, 0, 0), 9},      {rgb(0, 255, 0), 10},     {rgb(255, 255, 0), 11},
    {rgb(0, 0, 255), 12},     {rgb(255, 0, 255), 13},   {rgb(0, 255, 255), 14},
    {rgb(255, 255, 255), 15}, {rgb(100, 0, 0), 1},      {rgb(250, 10, 10), 9},
    {rgb(200, 200, 200), 7},  {rgb(60, 60, 60), 0},     {rgb(150, 150, 150), 8},
    {rgb(10, 140, 130), 6},
};
constexpr int stripeWidth = 8;
// The band's lowest row is marked: blue over its first 40 pixels.
constexpr platform::ColourRef bottomMark = rgb(0, 0, 255);

class ExportTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        char pattern[] = "/tmp/zephos-exports-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        clearStepFaults();
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
        ProgramTest::TearDown();
    }

    // Resizes the main window so that its client area is width x height.
    void sizeClient(int width, int height) {
        platform::Rect frame;
        platform::Rect client;
        platform::getWindowRect(mainWindow, frame);
        platform::getClientRect(mainWindow, client);
        frame.right += width - client.right;
        frame.bottom += height - client.bottom;
        ASSERT_TRUE(platform::hooks::placeWindow(mainWindow, frame));
        dispatchPending();
        platform::getClientRect(mainWindow, client);
        ASSERT_EQ(client.right, width);
        ASSERT_EQ(client.bottom, height);
    }

    // A finished default run, then the known pattern drawn over the whole band.
    void runAndDrawPattern(int width = 640, int height = 421) {
        sizeClient(width, height);
        runWithOk();
        dispatchPending();
        platform::DcHandle dc = platform::getDc(mainWindow);
        for (int y = pictureTop; y < height; ++y) {
            for (int x = 0; x < width; x += stripeWidth) {
                const Stripe& s = stripes[(x / stripeWidth) % std::size(stripes)];
                drawRun(dc, x, std::min(width, x + stripeWidth), y, s.colour);
            }
        }
        drawRun(dc, 0, 40, height - 1, bottomMark);
        platform::releaseDc(mainWindow, dc);
        // A small window's run may have asked about a coarser scale.
        driver.clearMessageBoxes();
    }

    // Pixels [x0, x1) of row y.
    static void drawRun(platform::DcHandle dc, int x0, int x1, int y, platform::ColourRef colour) {
        platform::PenHandle pen = platform::createPen(platform::PenStyle::Solid, 1, colour);
        platform::ObjectHandle old = platform::selectObject(dc, pen);
        platform::moveTo(dc, x0, y, nullptr);
        platform::lineTo(dc, x1, y);
        platform::selectObject(dc, old);
        platform::deleteObject(pen);
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    // Chooses the target in the save dialog, confirming the replacement of a file that is
    // already there.
    void saveAs(const std::string& target) {
        const bool exists = fs::exists(target);
        driver.answerSaveFile(target);
        if (exists) {
            driver.answerMessageBoxes({platform::idYes});
        }
        command(command::saveAs);
    }

    // Files of the folder other than the ones named.
    std::vector<std::string> strayFiles(std::initializer_list<const char*> expected) const {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            bool known = false;
            for (const char* e : expected) {
                known = known || name == e;
            }
            if (!known) {
                stray.push_back(name);
            }
        }
        return stray;
    }

    fs::path dir;
};

// The band is 640 x 400 for a 640 x 421 client area: rows of 320 bytes.
TEST_F(ExportTest, SaveAsWritesTheBandAsA16ColourBmpThatAnotherReaderReads) {
    runAndDrawPattern();
    const std::string file = path("picture.bmp");
    saveAs(file);

    ASSERT_EQ(driver.saveFileDialogs().size(), 1u);
    const auto& dialog = driver.saveFileDialogs()[0];
    EXPECT_EQ(dialog.structSize, build().saveFileRecordSize);
    EXPECT_EQ(dialog.title, "Select Bitmap File");
    EXPECT_EQ(dialog.filter, (std::vector<std::string>{"Bitmaps (*.bmp)", "*.bmp"}));
    EXPECT_EQ(dialog.defaultExtension, "BMP");
    EXPECT_EQ(dialog.flags, 0x816u);
    EXPECT_EQ(dialog.initialName, "");
    EXPECT_EQ(dialog.owner, mainWindow);
    EXPECT_TRUE(boxCaptionsAndTexts().empty());
    EXPECT_FALSE(window().skipNextPaint);
    EXPECT_EQ(window().picture.exportDib.memoryHandle, nullptr) << "the block is freed after the save";

    const std::vector<unsigned char> b = fileBytes(file);
    ASSERT_EQ(b.size(), 128118u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), 128118u);
    EXPECT_EQ(le16(b, 6), 0);
    EXPECT_EQ(le16(b, 8), 0);
    EXPECT_EQ(le32(b, 10), 118u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(le32(b, 18)), 640);
    EXPECT_EQ(static_cast<std::int32_t>(le32(b, 22)), 400);
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 4);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), 128000u);
    EXPECT_EQ(le32(b, 38), 0u);
    EXPECT_EQ(le32(b, 42), 0u);
    EXPECT_EQ(le32(b, 46), 16u);
    EXPECT_EQ(le32(b, 50), 0u);
    // The colour table: blue, green, red, 0 for each of the stripes' first 16 colours.
    for (int i = 0; i < 16; ++i) {
        const platform::ColourRef c = stripes[i].colour;
        EXPECT_EQ(b[54 + 4 * i], platform::blueOf(c)) << i;
        EXPECT_EQ(b[55 + 4 * i], platform::greenOf(c)) << i;
        EXPECT_EQ(b[56 + 4 * i], platform::redOf(c)) << i;
        EXPECT_EQ(b[57 + 4 * i], 0) << i;
    }
    // Bottom-up: the first stored row is the band's lowest, with its blue mark (index 12).
    auto nibble = [&](int storedRow, int x) {
        const unsigned char byte = b[118 + static_cast<std::size_t>(storedRow) * 320 + x / 2];
        return (x & 1) ? byte & 0xF : byte >> 4;
    };
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(nibble(0, x), 12) << x;
    }
    for (int row : {1, 200, 399}) {
        for (std::size_t s = 0; s < std::size(stripes); ++s) {
            const int x = static_cast<int>(s) * stripeWidth + 3;
            EXPECT_EQ(nibble(row, x), stripes[s].index) << "row " << row << " stripe " << s;
        }
    }

    // The window now shows the 16-colour rendition: what the file holds.
    const ScreenCopy shown = screen();
    for (std::size_t s = 0; s < std::size(stripes); ++s) {
        const int x = static_cast<int>(s) * stripeWidth + 3;
        EXPECT_EQ(shown.pixel(x, 100), stripes[static_cast<std::size_t>(stripes[s].index)].colour)
            << "stripe " << s;
    }

    if (!haveTool("identify") || !haveTool("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const QByteArray identified = runTool(
        "identify", {QStringLiteral("-format"), QStringLiteral("%m %w %h %z %k"),
                     QString::fromStdString(file)});
    // Its format, size, depth in bits and count of distinct colours.
    EXPECT_EQ(identified.toStdString(), "BMP3 640 400 4 16");
    // Read by ImageMagick, top row first: each pixel is the palette colour of its index and
    // the very picture the window shows.
    const QByteArray rgbBytes = runTool(
        "convert", {QString::fromStdString(file), QStringLiteral("-depth"), QStringLiteral("8"),
                    QStringLiteral("rgb:-")});
    ASSERT_EQ(rgbBytes.size(), 640 * 400 * 3);
    int mismatches = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgbBytes.constData()) +
                            (static_cast<std::size_t>(y) * 640 + x) * 3;
            mismatches += rgb(p[0], p[1], p[2]) != shown.pixel(x, y + pictureTop) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    const auto* last = reinterpret_cast<const unsigned char*>(rgbBytes.constData()) + 399 * 640 * 3;
    EXPECT_EQ(rgb(last[0], last[1], last[2]), bottomMark) << "the lowest row is read last";
}

// The Tools menu's bitmap viewer on the file Save As wrote: the depth from the header and
// every pixel as the window shows it.
TEST_F(ExportTest, TheBitmapViewerShowsTheSavedBandAsTheWindowShowsIt) {
    runAndDrawPattern();
    const std::string file = path("picture.bmp");
    saveAs(file);
    const LoadedPicture picture = loadPicture(QString::fromStdString(file));
    ASSERT_TRUE(picture.ok) << picture.error.toStdString();
    EXPECT_EQ(picture.header.depthText, "4 bits per pixel, 16 colours");
    EXPECT_EQ(picture.fileBytes, 128118);
    ASSERT_EQ(picture.image.size(), QSize(640, 400));
    const ScreenCopy shown = screen();
    int mismatches = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const QColor c = picture.image.pixelColor(x, y);
            mismatches += rgb(c.red(), c.green(), c.blue()) != shown.pixel(x, y + pictureTop) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ExportTest, SaveAsOverAnExistingFileReplacesItWholeAndKeepsItsPermissions) {
    runAndDrawPattern(100, 60);
    const fs::path file = dir / "old.bmp";
    { std::ofstream(file) << std::string(200000, 'x'); }
    ::chmod(file.c_str(), 0640);
    saveAs(file.string());
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, file.string() + " already exists.\nDo you want to replace it?");
    // 100 pixels of 4 bits: 52 bytes a row, 39 rows.
    EXPECT_EQ(fs::file_size(file), 118u + 52u * 39u);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(strayFiles({"old.bmp"}).empty());

    // A link is written through: it stays a link, and the file it names gets the picture.
    fs::create_directory(dir / "real");
    { std::ofstream(dir / "real" / "target.bmp") << "old"; }
    fs::create_symlink(dir / "real" / "target.bmp", dir / "link.bmp");
    driver.clearMessageBoxes();
    saveAs((dir / "link.bmp").string());
    EXPECT_TRUE(boxCaptionsAndTexts().empty());
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(fs::file_size(dir / "real" / "target.bmp"), 118u + 52u * 39u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

// Each step of the save failing in turn: the message of its step, the file that was there
// byte for byte, nothing else in the folder; a temporary is left only where its removal was
// what failed, and a second box names it. A failure after the rename (the folder flush)
// leaves the new picture in place and says that it may not yet be on disk.
TEST_F(ExportTest, EachFailingStepOfASaveLeavesTheOldFileByteIdentical) {
    using S = files::ReplaceStep;
    runAndDrawPattern(120, 80);
    const std::string oldContent = "an older picture\n";
    const fs::path file = dir / "kept.bmp";
    const std::string unableToOpen = "Open Error: Error: Unable to open file.";
    const std::string writeError = "Open Error: Error: File write error.";
    const struct {
        const char* what;
        std::vector<StepFault> faults;
        std::vector<std::string> messages;   // "%t" stands for the temporary's path
        bool saved;
    } cases[] = {
        {"the new file cannot be made", {{S::create, 1, EACCES}}, {unableToOpen}, false},
        {"the disk is full at the file header", {{S::write, 1, ENOSPC}}, {writeError}, false},
        {"the disk is full in the rows", {{S::write, 2, ENOSPC}}, {writeError}, false},
        {"the file cannot be flushed to the disk", {{S::flushFile, 1, EIO}}, {writeError}, false},
        {"the quota is exceeded at the close", {{S::closeFile, 1, EDQUOT}}, {writeError}, false},
        {"the rename is refused", {{S::rename, 1, EBUSY}}, {writeError}, false},
        {"the temporary cannot be removed after a full disk",
         {{S::write, 2, ENOSPC}, {S::removeTemporary, 1, EPERM}},
         {writeError, "Open Error: Error: The temporary file\n%t\n"
                      "could not be removed (Operation not permitted). Delete it."},
         false},
        {"the folder cannot be flushed after the rename", {{S::flushFolder, 1, EIO}},
         {"Open Error: The picture was saved as\n" + file.string() +
          ",\nbut flushing the folder to disk failed (Input/output error).\n"
          "The file can be lost if the system stops now."},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(file, std::ios::trunc) << oldContent; }
        driver.clearMessageBoxes();
        armStepFaults(c.faults);
        saveAs(file.string());
        clearStepFaults();
        const std::vector<std::string> stray = strayFiles({"kept.bmp"});
        const bool leftOne = c.messages.back().find("%t") != std::string::npos;
        ASSERT_EQ(stray.size(), leftOne ? 1u : 0u) << (stray.empty() ? "" : stray[0]);
        std::vector<std::string> expected = c.messages;
        if (leftOne) {
            std::string& last = expected.back();
            last.replace(last.find("%t"), 2, (dir / stray[0]).string());
        }
        EXPECT_EQ(boxCaptionsAndTexts(), expected);
        ASSERT_FALSE(driver.messageBoxes().empty());
        EXPECT_EQ(driver.messageBoxes().back().icon, pt::MessageBoxIcon::Stop);
        EXPECT_EQ(driver.messageBoxes().back().owner, mainWindow);
        const std::vector<unsigned char> now = fileBytes(file);
        if (c.saved) {
            EXPECT_EQ(now.size(), 118u + 60u * 59u);   // 120 pixels of 4 bits: 60 bytes a row
        } else {
            EXPECT_EQ(std::string(now.begin(), now.end()), oldContent);
        }
        EXPECT_EQ(window().picture.exportDib.memoryHandle, nullptr);
        EXPECT_FALSE(window().skipNextPaint);
        for (const std::string& name : stray) fs::remove(dir / name);
    }
}

// The real system's refusals: a folder where no file may be made and a read-only file (even
// for the superuser), a folder as the target, and a read-only folder (for an ordinary user).
TEST_F(ExportTest, SavesTheSystemRefusesLeaveEverythingAsItWas) {
    runAndDrawPattern(120, 80);
    saveAs("/proc/zephos-export.bmp");
    EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Open Error: Error: Unable to open file."});
    EXPECT_FALSE(fs::exists("/proc/zephos-export.bmp"));

    // A folder given where a file should be: the new file is refused and the folder kept.
    fs::create_directory(dir / "folder.bmp");
    { std::ofstream(dir / "folder.bmp" / "inside") << "kept"; }
    driver.clearMessageBoxes();
    buildExportDib(mainWindow, window().picture);
    EXPECT_EQ(writeBmpFile(mainWindow, (dir / "folder.bmp").c_str(), window().picture), 0);
    freeExportDib(window().picture);
    EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Open Error: Error: Unable to open file."});
    EXPECT_TRUE(fs::is_directory(dir / "folder.bmp"));
    EXPECT_EQ(fileBytes(dir / "folder.bmp" / "inside").size(), 4u);
    EXPECT_TRUE(strayFiles({"folder.bmp"}).empty());

    const fs::path readOnly = dir / "read-only.bmp";
    { std::ofstream(readOnly) << "mine"; }
    ::chmod(readOnly.c_str(), 0444);
    driver.clearMessageBoxes();
    saveAs(readOnly.string());
    EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Open Error: Error: Unable to open file."});
    EXPECT_EQ(fileBytes(readOnly).size(), 4u);
    struct stat st {};
    ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_TRUE(strayFiles({"folder.bmp", "read-only.bmp"}).empty());

    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser may write into any folder: that case needs an ordinary user";
    }

    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    { std::ofstream(locked / "old.bmp") << "old"; }
    ::chmod(locked.c_str(), 0555);
    driver.clearMessageBoxes();
    saveAs((locked / "old.bmp").string());
    EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Open Error: Error: Unable to open file."});
    EXPECT_EQ(fileBytes(locked / "old.bmp").size(), 3u);
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(ExportTest, ACancelledOrFailedSaveDialogWritesNothingAndKeepsTheBlock) {
    runAndDrawPattern(120, 80);
    driver.cancelSaveFile();
    command(command::saveAs);
    EXPECT_TRUE(driver.messageBoxes().empty());
    EXPECT_NE(window().picture.exportDib.memoryHandle, nullptr);
    EXPECT_TRUE(window().skipNextPaint);

    driver.failSaveFile(platform::fnErrBufferTooSmall);
    command(command::saveAs);
    EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Open Error: GetSaveFileName error 0x3003"});
    EXPECT_TRUE(strayFiles({}).empty());
}

TEST_F(ExportTest, AWindowPartlyOffTheScreenRefusesAllThreeExports) {
    if (!platform::windowPositionsKnown()) GTEST_SKIP() << "no window is off its screen here";
    runAndDrawPattern(200, 100);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    platform::Rect frame;
    platform::getWindowRect(mainWindow, frame);
    const int width = frame.right - frame.left;
    const int screenWidth = programState().screenWidth;

    // The right edge on the screen's edge passes.
    ASSERT_TRUE(platform::hooks::placeWindow(
        mainWindow, {screenWidth - width, frame.top, screenWidth, frame.bottom}));
    dispatchPending();
    driver.cancelSaveFile();
    command(command::saveAs);
    EXPECT_EQ(driver.saveFileDialogs().size(), 1u);
    EXPECT_TRUE(driver.messageBoxes().empty());

    window().skipNextPaint = false;
    ASSERT_TRUE(platform::hooks::placeWindow(
        mainWindow, {screenWidth - width + 1, frame.top, screenWidth + 1, frame.bottom}));
    dispatchPending();
    for (int id : {command::saveAs, command::print, command::copy}) {
        SCOPED_TRACE(id);
        driver.clearMessageBoxes();
        command(id);
        ASSERT_EQ(driver.messageBoxes().size(), 1u);
        EXPECT_EQ(driver.messageBoxes()[0].text, "Set the Window inside the screen!");
        EXPECT_EQ(driver.messageBoxes()[0].caption, "Warning");
        EXPECT_EQ(driver.messageBoxes()[0].owner, mainWindow);
        EXPECT_FALSE(window().skipNextPaint);
    }
    EXPECT_EQ(driver.saveFileDialogs().size(), 1u) << "no further save dialog";
    EXPECT_TRUE(driver.printDialogs().empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");

    driver.clearMessageBoxes();
    // Below the screen's lower edge by one pixel.
    const int height = frame.bottom - frame.top;
    const int screenHeight = programState().screenHeight;
    ASSERT_TRUE(platform::hooks::placeWindow(mainWindow, {0, screenHeight - height + 1, width, screenHeight + 1}));
    dispatchPending();
    platform::getWindowRect(mainWindow, frame);
    ASSERT_EQ(frame.bottom, screenHeight + 1);
    command(command::copy);
    EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Warning: Set the Window inside the screen!"});
}

TEST_F(ExportTest, AnEmptyBandIsRefusedBeforeAnyDialog) {
    runAndDrawPattern(200, 100);
    sizeClient(200, pictureTop);
    for (int id : {command::saveAs, command::print}) {
        SCOPED_TRACE(id);
        driver.clearMessageBoxes();
        command(id);
        EXPECT_EQ(boxCaptionsAndTexts(), std::vector<std::string>{"Warning: The picture is empty!\nEnlarge the Window."});
    }
    EXPECT_TRUE(driver.saveFileDialogs().empty());
    EXPECT_TRUE(driver.printDialogs().empty());
    EXPECT_EQ(window().picture.exportDib.memoryHandle, nullptr);
    EXPECT_TRUE(strayFiles({}).empty());
}

// ---------------------------------------------------------------------------------------------
// Printing.

struct PdfPage {
    int pages = 0;
    std::string title;
    QImage image;   // rendered at the printer's resolution
};

PdfPage readPdf(const std::string& file, int dotsPerInch) {
    PdfPage page;
    const std::string info = runTool("pdfinfo", {QString::fromStdString(file)}).toStdString();
    auto line = [&](const std::string& key) {
        const std::size_t at = info.find(key + ":");
        if (at == std::string::npos) {
            return std::string();
        }
        const std::size_t start = info.find_first_not_of(' ', at + key.size() + 1);
        return info.substr(start, info.find('\n', start) - start);
    };
    page.pages = std::atoi(line("Pages").c_str());
    page.title = line("Title");
    const QString stem = QString::fromStdString(file + "-page");
    runTool("pdftoppm", {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"),
                         QStringLiteral("-singlefile"), QString::fromStdString(file), stem});
    page.image = QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    return page;
}

// The rectangle of the page's non-white pixels.
QRect inkedArea(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class PrintTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        if (!haveTool("pdfinfo") || !haveTool("pdftoppm")) {
            GTEST_SKIP() << "poppler-utils are not installed";
        }
    }
    // 203 x 271 mm printable at 300 dots per inch, no margins: page pixels are printer pixels.
    const pt::PdfPaper paper{203.0, 271.0, 0.0, 300};
};

TEST(PrintGeometryTest, FollowsThePrintableAreaTheZoomAndTheClientProportions) {
    struct Case {
        int zoom, clientWidth, clientHeight;
        int destWidth, left, top, destHeight;
        bool fits;
    };
    const Case cases[] = {
        {100, 640, 421, 1918, 191, 256, 1261, true},
        {50, 640, 421, 959, 95, 128, 630, true},
        {20, 640, 421, 383, 38, 51, 252, true},
        {100, 300, 900, 1918, 191, 256, 5754, false},
    };
    // The 16-bit build's quotients land on the same printer pixels.
    for (const Case& c : cases) {
        for (ConstantForm form : {ConstantForm::products, ConstantForm::quotients}) {
            const PrintGeometry g = printGeometry(203, 271, 300, 300, c.zoom, c.clientWidth,
                                                  c.clientHeight, form);
            SCOPED_TRACE(c.zoom);
            SCOPED_TRACE(form == ConstantForm::quotients ? "quotients" : "products");
            EXPECT_EQ(g.destWidth, c.destWidth);
            EXPECT_EQ(g.left, c.left);
            EXPECT_EQ(g.top, c.top);
            EXPECT_EQ(g.destHeight, c.destHeight);
            EXPECT_EQ(g.fits(), c.fits);
        }
    }
    for (int zoom = minimumPrintZoom; zoom <= maximumPrintZoom; ++zoom) {
        const PrintGeometry p = printGeometry(203, 271, 300, 300, zoom, 640, 421);
        const PrintGeometry q =
            printGeometry(203, 271, 300, 300, zoom, 640, 421, ConstantForm::quotients);
        EXPECT_EQ(p.destWidth, q.destWidth) << zoom;
        EXPECT_EQ(p.left, q.left) << zoom;
        EXPECT_EQ(p.top, q.top) << zoom;
        EXPECT_EQ(p.destHeight, q.destHeight) << zoom;
    }
    EXPECT_NEAR(printGeometry(203, 271, 300, 300, 100, 640, 421).printWidth, 1918.11, 0.005);
    EXPECT_NEAR(printGeometry(203, 271, 300, 300, 100, 300, 900).neededHeight, 5754.33, 0.005);
    EXPECT_NEAR(printGeometry(203, 271, 300, 300, 100, 300, 900).printHeight, 2560.63, 0.005);
}

TEST_F(PrintTest, PrintPutsTheBandOnOnePageWhereTheGeometrySays) {
    runAndDrawPattern();
    const std::string file = path("page.pdf");
    driver.printToPdf(file, paper);
    command(command::print);
    EXPECT_TRUE(boxCaptionsAndTexts().empty());
    ASSERT_EQ(driver.printDialogs().size(), 1u);
    EXPECT_FALSE(driver.printDialogs()[0].setup);
    EXPECT_EQ(driver.printDialogs()[0].flags, 0x90Cu);
    EXPECT_EQ(driver.printDialogs()[0].owner, mainWindow);
    EXPECT_EQ(window().picture.exportDib.memoryHandle, nullptr);
    EXPECT_EQ(programState().printDialogRecord.dc, nullptr);
    EXPECT_FALSE(window().skipNextPaint);
    EXPECT_FALSE(platform::hooks::waitCursorShown());

    EXPECT_EQ(platform::lastDocumentInfo().size, build().documentInfoSize);

    const PdfPage page = readPdf(file, 300);
    EXPECT_EQ(page.pages, 1);
    EXPECT_EQ(page.title, "K-LENS MC Simulation");
    ASSERT_FALSE(page.image.isNull());
    // 1918 x 1261 printer pixels at (191, 256); the reader may round an edge by a pixel.
    const QRect inked = inkedArea(page.image);
    EXPECT_NEAR(inked.left(), 191, 1);
    EXPECT_NEAR(inked.top(), 256, 1);
    EXPECT_NEAR(inked.width(), 1918, 2);
    EXPECT_NEAR(inked.height(), 1261, 2);
    // The first stripe (black) and the tenth (red) in the page's middle row.
    const int y = 256 + 600;
    const double perPixel = 1918.0 / 640.0;
    const QRgb black = page.image.pixel(191 + static_cast<int>(3 * perPixel), y);
    const QRgb red = page.image.pixel(191 + static_cast<int>((9 * stripeWidth + 4) * perPixel), y);
    EXPECT_LT(qRed(black) + qGreen(black) + qBlue(black), 30);
    EXPECT_GT(qRed(red), 240);
    EXPECT_LT(qGreen(red) + qBlue(red), 30);
}

// A line drawing goes to the printer lossless: the page holds one image, stored without a
// lossy encoding, pixel for pixel the 16-colour picture that Save As writes.
TEST_F(PrintTest, ThePageHoldsThe16ColourPicturePixelForPixel) {
    if (!haveTool("pdfimages")) {
        GTEST_SKIP() << "pdfimages is not installed";
    }
    sizeClient(640, 421);
    runWithOk();   // the ions' one-pixel tracks, where a lossy encoding rings
    dispatchPending();
    driver.clearMessageBoxes();
    const std::string bmp = path("picture.bmp");
    saveAs(bmp);
    const std::string pdf = path("picture.pdf");
    driver.printToPdf(pdf, paper);
    command(command::print);
    ASSERT_TRUE(boxCaptionsAndTexts().empty());
    const QImage saved = QImage(QString::fromStdString(bmp)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());

    // "page num type width height color comp bpc enc ..." after two heading lines.
    const QStringList rows = QString::fromLatin1(runTool("pdfimages", {QStringLiteral("-list"),
                                                                         QString::fromStdString(pdf)}))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .mid(2);
    ASSERT_EQ(rows.size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    const QStringList fields = rows[0].simplified().split(QLatin1Char(' '));
    ASSERT_GE(fields.size(), 9);
    EXPECT_EQ(fields[2].toStdString(), "image");
    EXPECT_EQ(fields[3].toInt(), saved.width());
    EXPECT_EQ(fields[4].toInt(), saved.height());
    EXPECT_EQ(fields[8].toStdString(), "image") << "stored without jpeg or another lossy encoding";

    const QString stem = QString::fromStdString(path("stored"));
    runTool("pdfimages", {QStringLiteral("-png"), QString::fromStdString(pdf), stem});
    const QImage stored = QImage(stem + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(stored.size(), saved.size());
    int differing = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            differing += stored.pixel(x, y) != saved.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(PrintTest, TheZoomChosenInItsDialogShrinksPictureAndMargins) {
    runAndDrawPattern();
    driver.onDialog("PRINTZOOM_DLG", [](pt::DialogScript& d) {
        d.clearText(control::printZoomEdit);
        d.typeText(control::printZoomEdit, "50");
        d.click(control::printZoomOk);
    });
    command(command::printZoom);
    EXPECT_EQ(window().picture.printZoom.percent, 50);
    const std::string file = path("half.pdf");
    driver.printToPdf(file, paper);
    command(command::print);
    const PdfPage page = readPdf(file, 300);
    EXPECT_EQ(page.pages, 1);
    const QRect inked = inkedArea(page.image);
    EXPECT_NEAR(inked.left(), 95, 1);
    EXPECT_NEAR(inked.top(), 128, 1);
    EXPECT_NEAR(inked.width(), 959, 2);
    EXPECT_NEAR(inked.height(), 630, 2);
}

TEST_F(PrintTest, PrinterSetupChoosesThePrinterThatPrintOffers) {
    runAndDrawPattern(200, 100);
    window().skipNextPaint = true;
    const std::string file = path("chosen.pdf");
    driver.printToPdf(file, paper);
    command(command::printerSetup);
    ASSERT_EQ(driver.printDialogs().size(), 1u);
    EXPECT_TRUE(driver.printDialogs()[0].setup);
    EXPECT_EQ(driver.printDialogs()[0].flags, 0x90Cu | platform::pdPrintSetup);
    EXPECT_EQ(programState().printDialogRecord.flags, 0x90Cu) << "set-up is only for its dialog";
    EXPECT_FALSE(window().skipNextPaint);
    EXPECT_FALSE(fs::exists(file));

    driver.confirmPrint();
    command(command::print);
    ASSERT_EQ(driver.printDialogs().size(), 2u);
    EXPECT_FALSE(driver.printDialogs()[1].setup);
    EXPECT_EQ(readPdf(file, 30).pages, 1) << "printed on the printer chosen in set-up";
}

TEST_F(PrintTest, APictureTooTallForThePageOrAJobThatCannotStartPrintsNothing) {
    runAndDrawPattern();
    // 100 mm of printable height gives 944.9 pixels: less than the 1261 the picture needs.
    const std::string tall = path("tall.pdf");
    driver.printToPdf(tall, pt::PdfPaper{203.0, 100.0, 0.0, 300});
    command(command::print);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Too large screen ratio Y/X.");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "Warning");
    EXPECT_EQ(driver.messageBoxes()[0].icon, pt::MessageBoxIcon::Warning);
    EXPECT_FALSE(fs::exists(tall));
    EXPECT_EQ(programState().printDialogRecord.dc, nullptr);
    EXPECT_TRUE(window().skipNextPaint);

    driver.clearMessageBoxes();
    driver.printToPdf(path("no-such-folder/job.pdf"), paper);
    command(command::print);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Unable to start print job.");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "Warning");
    EXPECT_EQ(driver.messageBoxes()[0].icon, pt::MessageBoxIcon::Stop);
    EXPECT_EQ(programState().printDialogRecord.dc, nullptr);

    driver.clearMessageBoxes();
    driver.cancelPrint();
    command(command::print);
    EXPECT_TRUE(driver.messageBoxes().empty());
    EXPECT_NE(window().picture.exportDib.memoryHandle, nullptr) << "a cancelled print keeps the block";
    EXPECT_TRUE(strayFiles({}).empty());
}

// ---------------------------------------------------------------------------------------------
// The print zoom dialog.

TEST_F(ProgramTest, PrintZoomDialogKeepsBarAndBoxInStepAndChecksTheRangeAfterwards) {
    struct Step {
        const char* what;
        std::function<void(pt::DialogScript&)> act;
        int thumb;              // the bar after the step
        const char* box;        // the box after the step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int endButton;          // OK, Cancel, or 0: the close box
        int percentAfter;
        bool warned;
    };
    auto type = [](const char* text) {
        return [text](pt::DialogScript& d) {
            d.clearText(control::printZoomEdit);
            d.typeText(control::printZoomEdit, text);
        };
    };
    auto scroll = [](unsigned code) { return [code](pt::DialogScript& d) { d.scroll(control::printZoomScrollBar, code); }; };
    const Case cases[] = {
        {"typed 150", {{"150", type("150"), 100, "150"}}, control::printZoomOk, 100, true},
        {"typed 60", {{"60", type("60"), 60, "60"}}, control::printZoomOk, 60, false},
        {"cleared", {{"empty", [](pt::DialogScript& d) { d.clearText(control::printZoomEdit); }, 20, ""}}, control::printZoomOk, 60, true},
        {"a minus", {{"-", type("-"), 20, "-"}}, control::printZoomOk, 60, true},
        {"arrows and shaft",
         {{"line left", scroll(platform::sbLineLeft), 59, "59"},
          {"page left", scroll(platform::sbPageLeft), 49, "49"},
          {"line right", scroll(platform::sbLineRight), 50, "50"},
          {"page right", scroll(platform::sbPageRight), 60, "60"}},
         control::printZoomOk, 60, false},
        {"to the ends",
         {{"6 x page right", [](pt::DialogScript& d) { for (int i = 0; i < 6; ++i) d.scroll(control::printZoomScrollBar, platform::sbPageRight); }, 100, "100"},
          {"line right at the end", scroll(platform::sbLineRight), 100, "100"},
          {"9 x page left", [](pt::DialogScript& d) { for (int i = 0; i < 9; ++i) d.scroll(control::printZoomScrollBar, platform::sbPageLeft); }, 20, "20"}},
         control::printZoomOk, 20, false},
        {"dragged then cancelled", {{"drag", [](pt::DialogScript& d) { d.dragThumb(control::printZoomScrollBar, 33); }, 33, "33"}}, control::printZoomCancel, 20, false},
        {"typed then closed", {{"90", type("90"), 90, "90"}}, 0, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.clearMessageBoxes();
        std::vector<std::string> seen;
        driver.onDialog("PRINTZOOM_DLG", [&](pt::DialogScript& d) {
            EXPECT_EQ(d.caption(), "Print Zoom");
            EXPECT_EQ(d.limit(control::printZoomEdit), 3);
            EXPECT_EQ(std::to_string(d.scrollPosition(control::printZoomScrollBar)), d.text(control::printZoomEdit));
            for (const Step& s : c.steps) {
                s.act(d);
                seen.push_back(std::string(s.what) + " " + std::to_string(d.scrollPosition(control::printZoomScrollBar)) + " " + d.text(control::printZoomEdit));
            }
            if (c.endButton == 0) {
                d.closeBox();
            } else {
                d.click(c.endButton);
            }
            EXPECT_FALSE(d.isOpen());
        });
        command(command::printZoom);
        std::vector<std::string> expected;
        for (const Step& s : c.steps) {
            expected.push_back(std::string(s.what) + " " + std::to_string(s.thumb) + " " + s.box);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(window().picture.printZoom.percent, c.percentAfter);
        EXPECT_EQ(window().picture.printZoom.entered, c.percentAfter);
        if (c.warned) {
            ASSERT_EQ(driver.messageBoxes().size(), 1u);
            EXPECT_EQ(driver.messageBoxes()[0].text,
                      "Zoom out factor was out of the limits\nso that the previous value has been set.");
            EXPECT_EQ(driver.messageBoxes()[0].caption, "Warning");
            EXPECT_EQ(driver.messageBoxes()[0].icon, pt::MessageBoxIcon::Stop);
        } else {
            EXPECT_TRUE(driver.messageBoxes().empty());
        }
    }

    driver.clearMessageBoxes();
    driver.failDialog("PRINTZOOM_DLG");
    command(command::printZoom);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Unable to display dialog");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "System Error");
    EXPECT_TRUE(driver.messageBoxes()[0].systemModal);
    EXPECT_EQ(driver.messageBoxes()[0].owner, nullptr);
    EXPECT_EQ(window().picture.printZoom.percent, 20);
}

// Save As and Print leave the 16-colour rendition in the window until its next paint, and the
// next paint comes as on a system that keeps no window contents: a box or a dialog over the
// band closing, or the window coming back from an icon. A cancelled Save As leaves the first
// paint skipped (the one after it draws the full picture); a saved one does not.
TEST_F(ExportTest, TheFullPictureComesBackWhenABoxOrDialogOverItClosesOrTheWindowIsRestored) {
    sizeClient(640, 421);
    runWithOk();
    dispatchPending();
    driver.clearMessageBoxes();
    const ScreenCopy before = screen();
    const int bandHeight = before.height - pictureTop;
    auto renditionPixels = [&] { return differingPixels(before, screen(), 0, pictureTop, before.width, bandHeight); };
    auto aboutBox = [&] { command(command::about); };
    auto zoomDialogCancelled = [&] {
        driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) { d.click(platform::idCancel); });
        command(command::zoomingFactor);
    };
    auto minimiseAndRestore = [&] {
        platform::showWindow(mainWindow, platform::swMinimize);
        dispatchPending();
        platform::showWindow(mainWindow, platform::swRestore);
    };
    struct Case {
        const char* name;
        bool saved;   // a file chosen and written, or the dialog cancelled
        std::function<void()> uncover;
    };
    const Case cases[] = {
        {"the About box after a cancelled Save As", false, aboutBox},
        {"the About box after a save", true, aboutBox},
        {"the zooming factor dialog after a cancelled Save As", false, zoomDialogCancelled},
        {"a minimise and restore after a save", true, minimiseAndRestore},
    };
    int saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved) {
            // A new file each time: no question about replacing one closes over the band.
            saveAs(path(("picture" + std::to_string(++saves) + ".bmp").c_str()));
        } else {
            driver.cancelSaveFile();
            command(command::saveAs);
        }
        dispatchPending();
        ASSERT_TRUE(driver.messageBoxes().empty());
        ASSERT_GT(renditionPixels(), 0) << "Save As shows the 16-colour rendition";
        c.uncover();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int left = renditionPixels();
        while (left > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            dispatchPending();
            left = renditionPixels();
        }
        EXPECT_EQ(left, 0) << "the full picture is back";
        driver.clearMessageBoxes();
    }
}

// The whole client area painted again after a cancelled Save As (on Wayland a closed dialog
// uncovers all of it): the first paint of the main window is skipped and left invalid, the
// tool bar's paint comes before the next one, whose erase must not leave the strip blank.
TEST_F(ExportTest, AWholeRepaintAfterACancelledSaveAsKeepsTheToolBar) {
    sizeClient(640, 421);
    runWithOk();
    dispatchPending();
    const ScreenCopy before = screen();
    driver.cancelSaveFile();
    command(command::saveAs);
    dispatchPending();
    ASSERT_TRUE(window().skipNextPaint);
    platform::invalidateRect(mainWindow, nullptr, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int left = differingPixels(before, screen(), 0, 0, before.width, before.height);
    while (left > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        dispatchPending();
        left = differingPixels(before, screen(), 0, 0, before.width, before.height);
    }
    EXPECT_EQ(differingPixels(before, screen(), 0, 0, before.width, pictureTop), 0) << "the tool bar";
    EXPECT_EQ(left, 0);
}

// ---------------------------------------------------------------------------------------------
// Copy.

TEST_F(ExportTest, CopyPutsTheBandOnTheClipboardPixelForPixelAndDrawsNothing) {
    runAndDrawPattern();
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    const ScreenCopy before = screen();
    window().skipNextPaint = false;
    command(command::copy);
    EXPECT_TRUE(driver.messageBoxes().empty());
    EXPECT_FALSE(window().skipNextPaint);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_FALSE(data->hasText()) << "what the clipboard held before is gone";
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.width(), 640);
    ASSERT_EQ(copied.height(), 400);
    int mismatches = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const QRgb p = copied.pixel(x, y);
            mismatches += rgb(qRed(p), qGreen(p), qBlue(p)) != before.pixel(x, y + pictureTop) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The in-between colours keep their own values: no reduction to 16 colours.
    const QRgb between = copied.pixel(16 * stripeWidth + 3, 10);
    EXPECT_EQ(rgb(qRed(between), qGreen(between), qBlue(between)), stripes[16].colour);
    EXPECT_EQ(differingPixels(before, screen(), 0, 0, before.width, before.height), 0)
        << "Copy draws nothing into the window";
}

}  // namespace
}  // namespace zephos::e2e
