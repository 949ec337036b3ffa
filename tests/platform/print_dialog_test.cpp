// The print and printer set-up dialogs and the printer context, checked with a real PDF reader:
// the page count and paper size (pdfinfo) and the colours of a small DIB stretched onto the
// page (pdftoppm), the printer kept from set-up to print, cancels, and failing document calls;
// then the real dialogs as a user sees them.
#include "platform/dialogs.h"
#include "platform/drawing.h"
#include "platform/test_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;
using platform::testing::PdfPaper;
using platform::testing::TestDriver;

constexpr unsigned printFlags = pdShowHelp | pdReturnDc | pdNoPageNums | pdNoSelection;

// A 4 x 2 packed DIB: the left half red (index 9), the right half blue (index 12).
struct TwoColourDib {
    BitmapInfo info;
    // At 4 bits a pixel a row of 4 takes 2 bytes, padded to 4, so two rows make the 8 bytes of
    // sizeImage. 0x99 is two pixels of index 9, 0xCC two of index 12. Both rows are alike, so
    // their vertical order does not matter.
    std::array<std::uint8_t, 8> rows{0x99, 0xCC, 0, 0, 0x99, 0xCC, 0, 0};
    TwoColourDib() {
        info.header.width = 4;
        info.header.height = 2;
        info.header.bitCount = 4;
        info.header.sizeImage = 8;
        info.header.clrUsed = 16;
        std::memcpy(info.colours, standardPalette16(), sizeof info.colours);
    }
};

std::string run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that does not start, takes more than 30 seconds or exits with an error gives an
    // empty string, the same as one that prints nothing; callers have to check the result they
    // need.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::string();
    return process.readAllStandardOutput().toStdString();
}

// Returns the text after the key's colon up to the end of the line, without leading blanks:
// "Pages:   2" gives "2". An absent key gives an empty string. The first match anywhere in the
// text counts, so the key is not tied to the start of a line.
std::string infoLine(const std::string& info, const std::string& key) {
    const std::size_t at = info.find(key + ":");
    if (at == std::string::npos) return std::string();
    std::size_t start = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

// The reader's rendering may round a channel by a step or two.
std::string colourAt(const QImage& image, int x, int y) {
    const QColor c(image.pixel(x, y));
    auto level = [](int v) { return v > 240 ? "hi" : v < 15 ? "lo" : "mid"; };
    return std::string(level(c.red())) + "," + level(c.green()) + "," + level(c.blue());
}

// Holds one driver, one print record and one temporary folder per test. The driver is declared
// last and so goes first, while the folder for its output still exists.
class PrintDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        record.structSize = 66;
        record.flags = printFlags;
    }
    std::string pdf(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    QTemporaryDir dir;
    QString pdfinfo;
    QString pdftoppm;
    PrintDialogRecord record;
    TestDriver driver;
};

TEST_F(PrintDialogTest, AStretchedDibReachesThePdfPageInItsColours) {
    if (pdfinfo.isEmpty() || pdftoppm.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    const std::string file = pdf("page.pdf");
    driver.printToPdf(file, PdfPaper{210.0, 297.0, 5.0, 300});
    ASSERT_TRUE(printDialog(record));
    ASSERT_NE(record.dc, nullptr);
    ASSERT_EQ(driver.printDialogs().size(), 1u);
    EXPECT_FALSE(driver.printDialogs()[0].setup);
    EXPECT_EQ(driver.printDialogs()[0].flags, printFlags);

    DcHandle printer = record.dc;
    // The printable area: the paper less 5 mm on every side.
    EXPECT_EQ(getDeviceCaps(printer, DeviceCap::HorzSizeMm), 200);
    // 297 mm less 5 at the top and 5 at the bottom. In pixels the 200 mm of width come to 200 /
    // 25.4 * 300 = 2362.2, hence the tolerance of 1 below.
    EXPECT_EQ(getDeviceCaps(printer, DeviceCap::VertSizeMm), 287);
    EXPECT_EQ(getDeviceCaps(printer, DeviceCap::LogPixelsX), 300);
    EXPECT_EQ(getDeviceCaps(printer, DeviceCap::LogPixelsY), 300);
    EXPECT_NEAR(getDeviceCaps(printer, DeviceCap::HorzRes), 2362, 1);

    const TwoColourDib dib;
    ASSERT_GT(startDoc(printer, "Zephos test page"), 0);
    ASSERT_GT(startPage(printer), 0);
    setStretchBltMode(printer, stretchColourOnColour);
    // 1200 x 600 device pixels at (240, 240): 4 x 2 inches, 0.8 inch from the printable corner.
    stretchDibBits(printer, 240, 240, 1200, 600, 0, 0, 4, 2, dib.rows.data(), &dib.info, ropSrcCopy);
    EXPECT_GT(endPage(printer), 0);
    EXPECT_GT(endDoc(printer), 0);
    deleteDc(printer);

    // The file is read only now that the document is ended and its context deleted, so that the
    // reader meets a complete PDF.
    const std::string info = run(pdfinfo, {QString::fromStdString(file)});
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(infoLine(info, "Pages"), "1");
    EXPECT_EQ(infoLine(info, "Title"), "Zephos test page");
    double widthPt = 0, heightPt = 0;
    ASSERT_EQ(std::sscanf(infoLine(info, "Page size").c_str(), "%lf x %lf", &widthPt, &heightPt), 2);
    EXPECT_NEAR(widthPt, 595.28, 0.5);
    EXPECT_NEAR(heightPt, 841.89, 0.5);

    // At 30 dpi the printable corner is at 5.9 and the picture covers x 30..150, y 30..90.
    const QString png = dir.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds just .png to the name given, without a page number. Its
    // result is not checked here; a failed run shows up as a null image.
    run(pdftoppm, {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   QString::fromStdString(file), png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 248);
    // The edges follow from 5.9 + 240 / 300 * 30 = 29.9 and a width of 1200 / 300 * 30 = 120.
    // Samples near an edge stay 3 or 4 pixels off it, so blending along the edge does not tip the
    // result.
    EXPECT_EQ(colourAt(page, 33, 60), "hi,lo,lo") << "red";
    EXPECT_EQ(colourAt(page, 146, 60), "lo,lo,hi") << "blue";
    EXPECT_EQ(colourAt(page, 55, 94), "hi,hi,hi") << "white below the picture";
    EXPECT_EQ(colourAt(page, 27, 60), "hi,hi,hi") << "white left of the picture";
    EXPECT_EQ(colourAt(page, 153, 60), "hi,hi,hi") << "white right of the picture";
}

TEST_F(PrintDialogTest, SetUpChoosesThePrinterThatTheNextPrintUses) {
    if (pdfinfo.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    const std::string file = pdf("chosen.pdf");
    // An unusual size with no margin, so that the capabilities read back later can be told from
    // those of another paper.
    driver.printToPdf(file, PdfPaper{203.0, 271.0, 0.0, 300});
    record.flags |= pdPrintSetup;
    EXPECT_TRUE(printDialog(record));
    record.flags &= ~pdPrintSetup;
    EXPECT_EQ(record.dc, nullptr) << "the set-up dialog hands back no context";
    PrinterSettings* chosen = record.settings;
    ASSERT_NE(chosen, nullptr);

    // Confirms without naming a file or paper: both have to come from the settings the record kept
    // from the set-up call.
    driver.confirmPrint();
    ASSERT_TRUE(printDialog(record));
    EXPECT_EQ(record.settings, chosen);
    ASSERT_NE(record.dc, nullptr);
    EXPECT_EQ(getDeviceCaps(record.dc, DeviceCap::HorzSizeMm), 203);
    EXPECT_EQ(getDeviceCaps(record.dc, DeviceCap::VertSizeMm), 271);

    // Two pages, each begun and ended.
    ASSERT_GT(startDoc(record.dc, "two pages"), 0);
    for (int page = 0; page < 2; ++page) {
        EXPECT_GT(startPage(record.dc), 0);
        EXPECT_GT(endPage(record.dc), 0);
    }
    EXPECT_GT(endDoc(record.dc), 0);
    deleteDc(record.dc);
    record.dc = nullptr;
    EXPECT_EQ(infoLine(run(pdfinfo, {QString::fromStdString(file)}), "Pages"), "2");

    ASSERT_EQ(driver.printDialogs().size(), 2u);
    EXPECT_TRUE(driver.printDialogs()[0].setup);
    EXPECT_EQ(driver.printDialogs()[0].outputFile, file);
    EXPECT_FALSE(driver.printDialogs()[1].setup);
}

TEST_F(PrintDialogTest, CancelGivesNoContextAndNoError) {
    driver.cancelPrint();
    EXPECT_FALSE(printDialog(record));
    EXPECT_EQ(record.dc, nullptr);
    // Zero is what tells a cancelled dialog from one that failed, as both return false.
    EXPECT_EQ(commonDialogError(), 0u);
    EXPECT_FALSE(printDialog(record)) << "an unanswered dialog is cancelled";
    EXPECT_EQ(driver.printDialogs().size(), 2u);
    EXPECT_FALSE(driver.printDialogs()[1].confirmed);
}

TEST_F(PrintDialogTest, DocumentCallsFailOnAnUnusablePrinterOrOutOfOrder) {
    // The missing folder does not stop the dialog; it comes to light at startDoc, and endDoc then
    // has no document to end.
    driver.printToPdf(dir.filePath(QStringLiteral("no-such-folder/x.pdf")).toStdString());
    ASSERT_TRUE(printDialog(record));
    ASSERT_NE(record.dc, nullptr);
    EXPECT_LE(startPage(record.dc), 0) << "no document yet";
    EXPECT_LE(startDoc(record.dc, "unwritable"), 0);
    EXPECT_LE(endDoc(record.dc), 0);
    deleteDc(record.dc);

    driver.printToPdf(pdf("order.pdf"));
    ASSERT_TRUE(printDialog(record));
    ASSERT_GT(startDoc(record.dc, "order"), 0);
    // A refused call must leave the state as it was: the document stays open after the second
    // startDoc, and the page after the second startPage, so the proper calls that follow still
    // succeed.
    EXPECT_LE(startDoc(record.dc, "again"), 0) << "one document at a time";
    EXPECT_LE(endPage(record.dc), 0) << "no page begun";
    EXPECT_GT(startPage(record.dc), 0);
    EXPECT_LE(startPage(record.dc), 0) << "the page is still open";
    EXPECT_GT(endPage(record.dc), 0);
    EXPECT_GT(endDoc(record.dc), 0);
    deleteDc(record.dc);
    EXPECT_LE(startDoc(nullptr, "none"), 0);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(pdf("order.pdf"))));
}

// The real dialogs, no driver: what each offers, read off its widgets while it is up, then
// its accepting button pressed. Set-up chooses the printer and its settings and is accepted
// with OK; it does not offer to print, nor a print job's copies and page range.
TEST(RealPrintDialogTest, SetUpReadsAsASetUpDialogAndPrintAsAPrintDialog) {
    struct Shown {
        std::string title;
        std::vector<std::string> buttons;   // visible ones, without their & marks
        std::vector<std::string> tabs;      // visible ones
        int printerChoices = 0;             // entries of the printer chooser
        bool accepted = false;
        std::string complaint;              // a box raised on accepting
    };
    const struct {
        bool setup;
        const char* title;
        const char* accept;    // the accepting button
        const char* refused;   // a button it must not have
        bool copiesTab;
    } cases[] = {{true, "Print Setup", "OK", "Print", false}, {false, "Print", "Print", "OK", true}};
    for (const auto& c : cases) {
        Shown shown;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("setup.pdf"));
        QTimer::singleShot(0, [&shown, &file, accept = std::string(c.accept)] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            for (int i = 0; !dialog && i < 100; ++i) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            }
            if (!dialog) return;
            shown.title = dialog->windowTitle().toStdString();
            QAbstractButton* accepting = nullptr;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                if (!button->isVisible() || button->text().isEmpty()) continue;
                const std::string text = button->text().remove(QLatin1Char('&')).toStdString();
                shown.buttons.push_back(text);
                if (text == accept) accepting = button;
            }
            for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    if (tabs->isTabVisible(i))
                        shown.tabs.push_back(tabs->tabText(i).remove(QLatin1Char('&')).toStdString());
                }
            }
            for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
                if (combo->isVisible()) shown.printerChoices = std::max(shown.printerChoices, combo->count());
            }
            // The output file, where the printer chosen is a PDF file (Qt offers no file name
            // of its own outside X11).
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
                if (field->isVisible() && field->isEnabled()) field->setText(file);
            }
            // A box the dialog raises over itself on accepting is noted and closed.
            QTimer::singleShot(3000, [&shown] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    shown.complaint = box->text().toStdString();
                    box->reject();
                }
            });
            if (accepting) {
                accepting->click();
            }
            if (dialog->isVisible()) dialog->reject();
        });
        PrintDialogRecord record;
        record.structSize = 66;
        record.flags = printFlags | (c.setup ? pdPrintSetup : 0u);
        shown.accepted = printDialog(record);
        if (record.dc) deleteDc(record.dc);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_TRUE(shown.accepted) << "accepted with " << c.accept;
        EXPECT_EQ(shown.complaint, "");
        EXPECT_EQ(std::count(shown.buttons.begin(), shown.buttons.end(), c.refused), 0);
        EXPECT_EQ(std::count(shown.buttons.begin(), shown.buttons.end(), "Cancel"), 1);
        EXPECT_GE(shown.printerChoices, 1) << "the printer is chosen here";
        EXPECT_EQ(std::count(shown.tabs.begin(), shown.tabs.end(), "Copies"), c.copiesTab ? 1 : 0);
        EXPECT_EQ(record.dc == nullptr, c.setup) << "set-up hands back no printer context";
    }
}

}  // namespace
