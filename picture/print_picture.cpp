// Printer Setup, the Print Zoom dialog with its bar and box kept in step, the range check
// after it, and Print: the band read into the export DIB, the print dialog, the geometry,
// and one page with the DIB stretched onto it.
#include "picture/print_picture.h"

#include "resources/resource_ids.h"

namespace zephos {

namespace {

constexpr int zoomScrollBarId = control::printZoomScrollBar;
constexpr int zoomEditId = control::printZoomEdit;
constexpr int zoomOkId = control::printZoomOk;
constexpr int zoomCancelId = control::printZoomCancel;

// Millimetres to inches (1 / 25.4) times the 80 % of the printable width the picture takes.
constexpr double printableFractionPerMm = 0.031496062992126;

constexpr const char* documentName = "K-LENS MC Simulation";

int clampZoom(int value) {
    if (value < minimumPrintZoom) {
        return minimumPrintZoom;
    }
    return value > maximumPrintZoom ? maximumPrintZoom : value;
}

void showZoomEverywhere(const PrintZoom& zoom, platform::DialogHandle dialog, int value) {
    platform::setScrollPos(zoom.scrollBar, value, true);
    platform::setDlgItemInt(dialog, zoomEditId, static_cast<unsigned>(value), true);
}

// The picture is not printed: the printer context goes, the export DIB stays for the next
// build to free.
void abandonPrint(platform::PrintDialogRecord& record, PictureState& picture) {
    unlockExportDib(picture);
    platform::deleteDc(record.dc);
    record.dc = nullptr;
    platform::setCursor(platform::loadCursor(platform::StandardCursor::Arrow));
}

bool printZoomDialogProc(platform::DialogHandle dialog, const platform::Message& message);

}  // namespace

PrintGeometry printGeometry(int horzSizeMm, int vertSizeMm, int dotsPerInchX, int dotsPerInchY,
                            int zoomPercent, int clientWidth, int clientHeight,
                            ConstantForm form) {
    PrintGeometry g;
    g.printWidth =
        hundredthOf(horzSizeMm * printableFractionPerMm * dotsPerInchX * zoomPercent, form);
    g.printHeight =
        hundredthOf(vertSizeMm * printableFractionPerMm * dotsPerInchY * zoomPercent, form);
    g.destWidth = static_cast<int>(g.printWidth);
    g.left = static_cast<int>(tenthOf(g.printWidth, form));
    g.top = static_cast<int>(tenthOf(g.printHeight, form));
    // The full client height, the strip under the tool bar included.
    g.neededHeight = clientHeight * g.printWidth / clientWidth;
    g.destHeight = static_cast<int>(g.neededHeight);
    return g;
}

void showPrinterSetup(platform::PrintDialogRecord& record, WindowState& state) {
    record.flags |= platform::pdPrintSetup;
    platform::printDialog(record);
    record.flags &= ~platform::pdPrintSetup;
    state.skipNextPaint = false;
}

void showPrintZoomDialog(platform::WindowHandle window, PrintZoom& zoom) {
    const std::intptr_t result = platform::dialogBox(
        platform::getWindowInstance(window), resourceName::printZoomDialog, window,
        printZoomDialogProc, reinterpret_cast<std::intptr_t>(&zoom));
    if (result == -1) {
        platform::messageBox(nullptr, "Unable to display dialog", "System Error",
                             platform::mbOk | platform::mbSystemModal | platform::mbIconError);
    }
    if (zoom.entered < minimumPrintZoom || zoom.entered > maximumPrintZoom) {
        zoom.percent = zoom.atOpen;
        zoom.entered = zoom.atOpen;
        platform::messageBox(window,
                             "Zoom out factor was out of the limits\nso that the previous value "
                             "has been set.",
                             "Warning", platform::mbOk | platform::mbIconError);
    }
}

namespace {

bool printZoomDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    auto* data = reinterpret_cast<PrintZoom*>(platform::dialogInitParam(dialog));
    if (data == nullptr) {
        return false;
    }
    PrintZoom& zoom = *data;
    switch (message.id) {
    case platform::msgInitDialog:
        zoom.scrollBar = platform::getDlgItem(dialog, zoomScrollBarId);
        platform::setScrollRange(zoom.scrollBar, minimumPrintZoom, maximumPrintZoom, false);
        platform::setScrollPos(zoom.scrollBar, zoom.percent, true);
        platform::setDlgItemInt(dialog, zoomEditId, static_cast<unsigned>(zoom.percent), true);
        platform::limitText(dialog, zoomEditId, 3);
        zoom.atOpen = zoom.percent;
        zoom.entered = zoom.percent;
        return true;
    case platform::msgHScroll: {
        zoom.entered = zoom.percent;
        switch (platform::loWord(message.wParam)) {
        case platform::sbLineLeft: zoom.entered -= 1; break;
        case platform::sbLineRight: zoom.entered += 1; break;
        case platform::sbPageLeft: zoom.entered -= 10; break;
        case platform::sbPageRight: zoom.entered += 10; break;
        case platform::sbThumbPosition:
        case platform::sbThumbTrack:
            zoom.entered = static_cast<int>(platform::hiWord(message.wParam));
            break;
        default: break;
        }
        zoom.entered = clampZoom(zoom.entered);
        if (zoom.entered != zoom.percent) {
            zoom.percent = zoom.entered;
            showZoomEverywhere(zoom, dialog, zoom.percent);
        }
        return true;
    }
    case platform::msgCommand:
        switch (static_cast<int>(platform::loWord(message.wParam))) {
        case zoomEditId: {
            // Every notification of the box comes here, focus changes too.
            bool translated = false;
            zoom.entered = static_cast<int>(
                platform::getDlgItemInt(dialog, zoomEditId, &translated, true));
            if (zoom.entered != zoom.percent) {
                zoom.percent = clampZoom(zoom.entered);
                platform::setScrollPos(zoom.scrollBar, zoom.percent, true);
            }
            return true;
        }
        case zoomOkId:
            platform::endDialog(dialog, 0);
            return true;
        case zoomCancelId:
            zoom.percent = zoom.atOpen;
            zoom.entered = zoom.atOpen;
            platform::endDialog(dialog, 0);
            return true;
        default:
            return true;
        }
    case platform::msgClose:
        if (zoom.entered != zoom.atOpen) {
            zoom.percent = zoom.atOpen;
            zoom.entered = zoom.atOpen;
            showZoomEverywhere(zoom, dialog, zoom.percent);
        }
        platform::endDialog(dialog, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace

void printPicture(platform::WindowHandle window, WindowState& state, ScreenSize screen,
                  platform::PrintDialogRecord& record, PrintBuild build) {
    if (!checkWindowOnScreen(window, screen) || !checkPictureBandNotEmpty(window)) {
        return;
    }
    state.skipNextPaint = true;
    PictureState& picture = state.picture;
    // Read before the print dialog opens, so that the dialog never covers the band.
    if (!buildExportDib(window, picture)) {
        platform::messageBox(window, "Error: Not enough memory for the picture.", "Warning",
                             platform::mbOk | platform::mbIconError);
        state.skipNextPaint = false;
        return;
    }
    refreshClientSize(window, state);
    if (!platform::printDialog(record)) {
        return;
    }
    platform::setCursor(platform::loadCursor(platform::StandardCursor::Wait));
    platform::DcHandle printer = record.dc;
    const PrintGeometry g = printGeometry(
        platform::getDeviceCaps(printer, platform::DeviceCap::HorzSizeMm),
        platform::getDeviceCaps(printer, platform::DeviceCap::VertSizeMm),
        platform::getDeviceCaps(printer, platform::DeviceCap::LogPixelsX),
        platform::getDeviceCaps(printer, platform::DeviceCap::LogPixelsY), picture.printZoom.percent,
        state.clientWidth, state.clientHeight, build.form);
    lockExportDib(window, picture);
    if (!g.fits()) {
        platform::messageBox(window, "Too large screen ratio Y/X.", "Warning",
                             platform::mbOk | platform::mbIconWarning);
        abandonPrint(record, picture);
        return;
    }
    platform::DocumentInfo document;
    document.size = build.documentInfoSize;
    document.documentName = documentName;
    if (platform::startDoc(printer, document) == -1) {
        platform::messageBox(window, "Unable to start print job.", "Warning",
                             platform::mbOk | platform::mbIconError);
        abandonPrint(record, picture);
        return;
    }
    const ExportDib& dib = picture.exportDib;
    // Positions and sizes travel as their low 16 bits, as the classic call took them.
    auto low16 = [](int v) { return static_cast<int>(static_cast<unsigned>(v) & 0xFFFFu); };
    platform::startPage(printer);
    platform::setStretchBltMode(printer, platform::stretchColourOnColour);
    platform::stretchDibBits(printer, low16(g.left), low16(g.top), low16(g.destWidth),
                             low16(g.destHeight), 0, 0, low16(dib.header->width),
                             low16(dib.header->height), dib.bits,
                             reinterpret_cast<const platform::BitmapInfo*>(dib.header),
                             platform::ropSrcCopy);
    platform::endPage(printer);
    platform::endDoc(printer);
    unlockExportDib(picture);
    platform::deleteDc(printer);
    record.dc = nullptr;
    freeExportDib(picture);
    state.skipNextPaint = false;
    platform::setCursor(platform::loadCursor(platform::StandardCursor::Arrow));
}

}  // namespace zephos
