// The save-file dialog through the test driver: what the request showed, the default extension,
// cancel and failure codes, the overwrite prompt and the path-must-exist check (each a message
// box over the dialog, after which the dialog asks again), and a buffer too small for the path;
// then the real dialog, typed into as a user does, which lists folders without reading a file.
#include "platform/dialogs.h"
#include "platform/test_driver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace platform;
using platform::testing::TestDriver;

constexpr char bitmapFilter[] = "Bitmaps (*.bmp)\0*.bmp\0";

struct SaveCall {
    bool chosen = false;
    std::string path;
    unsigned error = 0;
};

SaveCall save(unsigned flags = ofnPathMustExist | ofnShowHelp | ofnHideReadOnly | ofnOverwritePrompt,
              int bufferSize = 512) {
    std::string buffer(static_cast<std::size_t>(bufferSize), '\0');
    SaveFileRequest request;
    request.filter = bitmapFilter;
    request.file = buffer.data();
    request.fileSize = bufferSize;
    request.title = "Select Bitmap File";
    request.defaultExtension = "BMP";
    request.flags = flags;
    SaveCall call;
    call.chosen = getSaveFileName(request);
    call.path = buffer.c_str();
    call.error = commonDialogError();
    return call;
}

class SaveFileDialogTest : public ::testing::Test {
protected:
    std::string inDir(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    QTemporaryDir dir;
    TestDriver driver;
};

TEST_F(SaveFileDialogTest, DefaultExtensionIsAppendedOnlyToANameWithoutOne) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {{"picture", "picture.BMP"}, {"picture.bmp", "picture.bmp"},
                          {"run.1", "run.1"}, {"my pictures", "my pictures.BMP"}};
    for (const Case& c : cases) {
        driver.answerSaveFile(inDir(c.typed));
        const SaveCall call = save();
        EXPECT_TRUE(call.chosen) << c.typed;
        EXPECT_EQ(call.path, inDir(c.expected));
        EXPECT_EQ(call.error, 0u);
    }
    ASSERT_EQ(driver.saveFileDialogs().size(), 4u);
    const auto& shown = driver.saveFileDialogs()[0];
    EXPECT_EQ(shown.title, "Select Bitmap File");
    EXPECT_EQ(shown.filter, (std::vector<std::string>{"Bitmaps (*.bmp)", "*.bmp"}));
    EXPECT_EQ(shown.defaultExtension, "BMP");
    EXPECT_EQ(shown.flags, 0x816u);
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(SaveFileDialogTest, CancelAndFailureAreToldApartByTheErrorCode) {
    driver.cancelSaveFile();
    SaveCall call = save();
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, 0u);
    EXPECT_EQ(call.path, "");

    driver.failSaveFile(fnErrInvalidFileName);
    call = save();
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, fnErrInvalidFileName);

    call = save();   // nothing scripted: the user cancels
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, 0u);

    driver.answerSaveFile(inDir("long-enough-name"));
    call = save(ofnPathMustExist, 8);
    EXPECT_FALSE(call.chosen);
    EXPECT_EQ(call.error, fnErrBufferTooSmall);
}

TEST_F(SaveFileDialogTest, AnExistingFileIsReplacedOnlyAfterConfirmation) {
    QFile existing(QString::fromStdString(inDir("old.BMP")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    driver.answerSaveFile(inDir("old"));   // "old.BMP" exists: No, then the dialog again
    driver.answerSaveFile(inDir("old"));   // Yes this time
    driver.answerMessageBoxes({idNo, idYes});
    SaveCall call = save();
    EXPECT_TRUE(call.chosen);
    EXPECT_EQ(call.path, inDir("old.BMP"));
    ASSERT_EQ(driver.messageBoxes().size(), 2u);
    EXPECT_EQ(driver.messageBoxes()[0].text, inDir("old.BMP") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "Select Bitmap File");
    EXPECT_EQ(driver.saveFileDialogs().size(), 2u);

    driver.clearMessageBoxes();
    driver.answerSaveFile(inDir("old"));
    call = save(ofnPathMustExist);         // without the prompt flag nobody asks
    EXPECT_TRUE(call.chosen);
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(SaveFileDialogTest, AMissingFolderIsRefusedAndTheDialogAsksAgain) {
    const std::string missing = inDir("no-such-folder/picture");
    driver.answerSaveFile(missing);
    driver.answerSaveFile(inDir("picture"));
    const SaveCall call = save();
    EXPECT_TRUE(call.chosen);
    EXPECT_EQ(call.path, inDir("picture.BMP"));
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_NE(driver.messageBoxes()[0].text.find("Path does not exist."), std::string::npos);

    driver.clearMessageBoxes();
    driver.answerSaveFile(missing);
    EXPECT_TRUE(save(0).chosen) << "without the flag the path is handed back as it is";
    EXPECT_TRUE(driver.messageBoxes().empty());
}

// The real dialog, no driver. A file whose name says nothing of its type would be opened to
// sniff its contents while the folder is listed, and some files block such a read for good
// (/proc/kmsg once the kernel's log is drained): the dialog must list a folder from names and
// file kinds only.
class RealSaveFileDialogTest : public ::testing::Test {
protected:
    // Types `text` into the focused file name field key by key, after clearing it.
    static void typeFileName(QLineEdit* field, const QString& text) {
        field->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &erase);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }

    // Runs the event loop for about `ms` milliseconds, or until `done` says so.
    template <typename Done>
    static void processEventsFor(int ms, Done done) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !done()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The names of the files (not folders) opened in the watched folder since the last call.
    std::vector<std::string> filesOpened() const {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(watch, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR)) names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

    void TearDown() override {
        if (watch >= 0) close(watch);
    }

    QTemporaryDir dir;
    int watch = -1;
};

TEST_F(RealSaveFileDialogTest, ListingAFolderReadsNoFileAndTheDialogKeepsAnswering) {
    // Names without an extension, with contents of three kinds, and one name that says .bmp.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"notes", "plain text\n"},
                 {"picture", QByteArray("\x89PNG\r\n\x1a\n", 8)},
                 {"script", "#!/bin/sh\nexit 0\n"},
                 {"old.bmp", "BM"}};
    for (const auto& f : files) {
        QFile file(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
    }
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN | IN_ACCESS), 0);

    // The main thread's pulse; a watchdog ends the process when it stops, since a blocked
    // read never returns to the test.
    std::atomic<int> beats{0};
    std::atomic<bool> dialogOpen{true};
    QTimer pulse;
    QObject::connect(&pulse, &QTimer::timeout, [&beats] { ++beats; });
    pulse.start(20);
    // A read that never returns blocks for good; a sanitizer's build on a loaded machine has
    // been seen to hold the loop 10 s while the folder is first listed, so it gets 30.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int stillSeconds = 30;
#else
    constexpr int stillSeconds = 10;
#endif
    std::thread watchdog([&beats, &dialogOpen] {
        int last = -1;
        for (int still = 0; dialogOpen && still < stillSeconds * 10;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int now = beats;
            still = now == last ? still + 1 : 0;
            last = now;
        }
        if (dialogOpen) {
            std::fprintf(stderr, "the save-file dialog stopped answering for %d s\n", stillSeconds);
            std::_Exit(1);
        }
    });

    int beatsWhileListing = -1;
    int beatsInProc = -1;
    int listed = -1;
    std::vector<std::string> openedWhileListing;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) processEventsFor(5000, [&] {
            return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr;
        });
        if (!dialog) return;
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (field && model) {
            field->setFocus();
            int before = beats;
            typeFileName(field, dir.path() + QLatin1Char('/'));
            processEventsFor(5000, [&] { return model->rowCount(model->index(dir.path())) > 0; });
            // The icons and types of the entries come within half a second; a slow build (a
            // sanitizer's) or a loaded machine may take longer for the beats, which only count
            // as a sign that the loop turns: a blocked main thread gives none at all.
            QElapsedTimer listing;
            listing.start();
            processEventsFor(8000, [&] { return listing.elapsed() >= 500 && beats - before > 5; });
            listed = model->rowCount(model->index(dir.path()));
            beatsWhileListing = beats - before;
            openedWhileListing = filesOpened();
            before = beats;
            typeFileName(field, QStringLiteral("/proc/"));
            // At least 1.5 s in /proc/, time for the model to reach every entry there, and
            // then until the loop has turned 20 times (the watchdog above ends a blocked one).
            listing.restart();
            processEventsFor(8000, [&] { return listing.elapsed() >= 1500 && beats - before > 20; });
            beatsInProc = beats - before;
        }
        dialog->reject();
    });

    char buffer[256] = "";
    SaveFileRequest request;
    request.filter = bitmapFilter;
    request.file = buffer;
    request.fileSize = sizeof buffer;
    request.title = "Select Bitmap File";
    request.defaultExtension = "BMP";
    request.flags = ofnPathMustExist | ofnOverwritePrompt;
    const bool chosen = getSaveFileName(request);
    dialogOpen = false;
    watchdog.join();

    EXPECT_FALSE(chosen);
    EXPECT_EQ(commonDialogError(), 0u);
    EXPECT_EQ(listed, 1) << "the typed folder was listed, the bitmap alone shown";
    EXPECT_GT(beatsWhileListing, 5);
    EXPECT_GT(beatsInProc, 20) << "the dialog answered while /proc/ was listed";
    EXPECT_EQ(openedWhileListing, std::vector<std::string>{});
}

}  // namespace
