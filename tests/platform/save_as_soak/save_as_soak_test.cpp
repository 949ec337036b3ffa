// The real Save As dialog opened again and again in one process, on a real X display, the way
// a user does it: every other time cancelled with Escape, otherwise answered with the name of
// a file that exists and the replace prompt answered Yes. After a warm-up the heap in use must
// stay flat: what one dialog sets up must go with it, or be made once for the whole process.
// Two paces: answered at once, mostly before anything is drawn, and answered only once the
// dialog has been drawn with its folder listed (and the prompt drawn), as a user sees them.
#include "platform/dialogs.h"
#include "platform/windows.h"
#include "tests/heap_in_use.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform;

constexpr char bitmapFilter[] = "Bitmaps (*.bmp)\0*.bmp\0";

using zephos::test::heapBytesInUse;
using zephos::test::mallocThreadCacheOff;

// ZEPHOS_SAVE_AS_OPENINGS=N opens the dialog N times (an even number, at least 200) for a longer
// look; 0 for anything else.
int openings() {
    const char* text = std::getenv("ZEPHOS_SAVE_AS_OPENINGS");
    if (text == nullptr) return 200;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n >= 200 && n <= 1000000 && n % 2 == 0 ? static_cast<int>(n) : 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizerHoldsMemory = true;   // its quarantine and shadow grow on their own
#else
constexpr bool sanitizerHoldsMemory = false;
#endif

// The least of a few readings between turns of the event loop: what a dialog just closed left in
// flight (events still queued, a worker's last blocks) is gone in one of them, while anything
// that stays behind is in every one. Readings taken once came out up to 6 kB apart on a loaded
// machine.
std::size_t settledHeapBytesInUse() {
    std::size_t least = SIZE_MAX;
    for (int reading = 0; reading < 5; ++reading) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        least = std::min(least, heapBytesInUse());
        QThread::msleep(2);
    }
    return least;
}

void pressKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

enum class Pace { quick, drawn };

// Plays the user for one opening: watches for the dialog, then for the replace prompt.
class User : public QObject {
public:
    explicit User(QString name) : name_(std::move(name)) {
        QObject::connect(&tick_, &QTimer::timeout, [this] { look(); });
        tick_.start(5);
        qApp->installEventFilter(this);
    }
    ~User() override { qApp->removeEventFilter(this); }

    // lingerMs: how long the user looks at the dialog and at the prompt before answering;
    // waitForDrawing: whether the user also waits until each has been drawn (the dialog with its
    // folder's entries in its view).
    void nextOpening(bool cancel, int lingerMs, bool waitForDrawing) {
        cancel_ = cancel;
        lingerMs_ = lingerMs;
        waitForDrawing_ = waitForDrawing;
        answered_ = false;
        replaced_ = false;
        seen_ = nullptr;
        drawn_.clear();
    }
    bool answered() const { return answered_; }
    bool replaced() const { return replaced_; }
    // Whether the dialog, and the prompt where there was one, were drawn before they were answered.
    bool sawItDrawn() const { return sawDrawn_; }

private:
    // Whether the user has looked at this window long enough to answer it.
    bool lookedLongEnough(QWidget* window) {
        if (window != seen_) {
            seen_ = window;
            shown_.start();
        }
        if (shown_.elapsed() < lingerMs_) return false;
        if (!waitForDrawing_) return true;
        // A window never drawn is answered after a while all the same, and the test fails on it.
        constexpr qint64 patienceMs = 10000;
        return (wasDrawn(window) && window->windowHandle() && window->windowHandle()->isExposed()) ||
               shown_.elapsed() >= patienceMs;
    }

    bool wasDrawn(const QWidget* window) const {
        return std::find(drawn_.begin(), drawn_.end(), window) != drawn_.end();
    }

    // A paint of the folder's view once the folder's entries are in it, or of the prompt's text,
    // noted for its window whether or not the user has looked at that window yet.
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* widget = qobject_cast<QWidget*>(target);
        if (widget == nullptr || wasDrawn(widget->window())) return false;
        bool drawn = false;
        if (qobject_cast<QFileDialog*>(widget->window())) {
            // The folder's view is the list or the details, as the user last chose.
            auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
            const bool folderView = view && (view->objectName() == QLatin1String("listView") ||
                                             view->objectName() == QLatin1String("treeView"));
            drawn = folderView && widget == view->viewport() && view->model()->rowCount(view->rootIndex()) > 0;
        } else if (qobject_cast<QMessageBox*>(widget->window())) {
            drawn = qobject_cast<QLabel*>(widget) != nullptr;
        }
        if (drawn) drawn_.push_back(widget->window());
        return false;
    }

    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !answered_ && dialog->isVisible()) {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field || !lookedLongEnough(dialog)) return;
            answered_ = true;
            sawDrawn_ = wasDrawn(dialog);
            if (cancel_) {
                pressKey(field, Qt::Key_Escape);
                return;
            }
            field->setFocus();
            field->selectAll();
            pressKey(field, Qt::Key_Backspace);
            for (const QChar c : name_) pressKey(field, 0, QString(c));
            pressKey(field, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible() && !replaced_) {
            if (!lookedLongEnough(box)) return;
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                replaced_ = true;
                sawDrawn_ = sawDrawn_ && wasDrawn(box);
                yes->click();
            }
        }
    }

    QString name_;
    QTimer tick_;
    bool cancel_ = false;
    int lingerMs_ = 0;
    bool waitForDrawing_ = false;
    QWidget* seen_ = nullptr;
    QElapsedTimer shown_;
    // The windows of this opening drawn so far: only compared, never followed.
    std::vector<const QWidget*> drawn_;
    bool sawDrawn_ = false;
    bool answered_ = false;
    bool replaced_ = false;
};

// Opens the dialog as often as asked at the given pace and holds the heap flat after a warm-up.
void soak(Pace pace) {
    const int total = openings();
    ASSERT_GT(total, 0) << "ZEPHOS_SAVE_AS_OPENINGS must be an even number of at least 200";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"run.BMP", "notes", "older.bmp"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BM");
    }
    const std::string existing = QFile::encodeName(dir.filePath(QStringLiteral("run.BMP"))).toStdString();

    User user(QStringLiteral("run"));
    constexpr int warmUp = 20;   // the first openings make what Qt keeps for good (icons, the mime database)
    constexpr int lingeringOpenings = 6;
    // The openings after the warm-up in six stretches, the heap in use read at each one's end.
    constexpr int stretches = 6;
    const int stretchLength = (total - warmUp) / stretches;
    std::vector<std::size_t> heap;
    for (int opening = 1; opening <= total; ++opening) {
        const bool cancel = opening % 2 == 1;
        // The warm-up's first openings stay up a while, so that what Qt makes once while a
        // dialog is up and listed (the theme's icons, the file types) is made there and not at
        // a random later opening that a loaded machine keeps up long enough. At the quick pace
        // the others are answered at once, mostly before the folder is listed and drawn.
        const bool drawn = pace == Pace::drawn;
        user.nextOpening(cancel, opening <= lingeringOpenings ? 700 : 0, drawn);
        char buffer[512] = "";
        std::strcpy(buffer, existing.c_str());
        SaveFileRequest request;
        request.filter = bitmapFilter;
        request.file = buffer;
        request.fileSize = sizeof buffer;
        request.title = "Save As";
        request.defaultExtension = "BMP";
        request.flags = ofnPathMustExist | ofnOverwritePrompt;
        const bool chosen = getSaveFileName(request);
        ASSERT_TRUE(user.answered()) << "the dialog was never seen at opening " << opening;
        if (drawn) {
            ASSERT_TRUE(user.sawItDrawn()) << "answered before it was drawn at opening " << opening;
        }
        if (cancel) {
            ASSERT_FALSE(chosen) << "opening " << opening;
            ASSERT_EQ(commonDialogError(), 0u);
        } else {
            ASSERT_TRUE(chosen) << "opening " << opening;
            ASSERT_TRUE(user.replaced()) << "the replace prompt was not shown at opening " << opening;
            ASSERT_EQ(std::string(buffer), existing);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (opening >= warmUp && (opening - warmUp) % stretchLength == 0 && heap.size() <= stretches) {
            heap.push_back(settledHeapBytesInUse());
            std::printf("opening %d: heap in use %zu bytes\n", opening, heap.back());
        }
    }
    ASSERT_EQ(heap.size(), std::size_t{stretches + 1});
    const auto growth = [&](std::size_t from, std::size_t to) {
        return static_cast<std::ptrdiff_t>(heap[to]) - static_cast<std::ptrdiff_t>(heap[from]);
    };
    const int measured = stretches * stretchLength;
    std::printf("heap in use: opening %d %zu bytes, opening %d %zu bytes (%+td, %+.1f per opening)\n", warmUp,
                heap.front(), warmUp + measured, heap.back(), growth(0, stretches),
                static_cast<double>(growth(0, stretches)) / measured);
    if (sanitizerHoldsMemory) return;
    EXPECT_TRUE(mallocThreadCacheOff()) << "start it with GLIBC_TUNABLES=glibc.malloc.tcache_count=0, as CTest does";
    // Flat is a few bytes an opening: the readings wander by a few hundred bytes. A dialog whose
    // model, icons or completer stayed behind holds kilobytes, and the records Xlib kept of its
    // requests (a window title is set through Xlib) some 190 bytes, had nothing collected them.
    constexpr std::ptrdiff_t boundPerOpening = 100;
    // On a loaded machine Qt sometimes makes something of its own once, late, at any opening: a
    // cache of style and icon pixmaps (about 62 kB), or, at the quick pace, the icons of a dialog
    // or a question that happened to be drawn for the first time (3 to 7 kB each, seen twice in
    // one run on a freshly installed system). Two stretches may hold such a piece, each no larger
    // than onceMadeBytes; a leak raises every stretch alike, and the whole run's growth as well.
    constexpr std::ptrdiff_t onceMadeBytes = 128 * 1024;
    constexpr int stretchesThatMayHoldAPiece = 2;
    int stretchesAboveBound = 0;
    for (int k = 0; k < stretches; ++k) {
        const std::ptrdiff_t grown = growth(k, k + 1);
        if (grown <= boundPerOpening * stretchLength) continue;
        ++stretchesAboveBound;
        EXPECT_LE(grown, onceMadeBytes) << "openings " << warmUp + k * stretchLength << " to "
                                        << warmUp + (k + 1) * stretchLength;
    }
    EXPECT_LE(stretchesAboveBound, stretchesThatMayHoldAPiece)
        << "the heap grew by more than " << boundPerOpening << " bytes an opening in " << stretchesAboveBound
        << " of " << stretches << " stretches of " << stretchLength << " openings";
    EXPECT_LE(growth(0, stretches), boundPerOpening * measured + onceMadeBytes)
        << "the heap grew by more than " << boundPerOpening << " bytes an opening over the whole run, "
        << "beside one piece made once";
}

TEST(SaveAsSoak, TheHeapStaysFlatOverManyOpeningsOfTheRealDialog) { soak(Pace::quick); }

TEST(SaveAsSoak, TheHeapStaysFlatWhenEveryOpeningIsDrawnBeforeItIsAnswered) { soak(Pace::drawn); }

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
