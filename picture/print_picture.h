// Printing: Printer Setup on the program's one print-dialog record, the Print Zoom dialog
// and its percentage, and Print, which stretches the export DIB onto one page at a size
// worked out from the printable area, the zoom and the client area's proportions.
#pragma once

#include "engine/build_arithmetic.h"
#include "picture/export_dib.h"
#include "platform/dialogs.h"
#include "platform/windows.h"

namespace zephos {

// Where the picture goes on the page, in printer pixels from the printable area's corner.
struct PrintGeometry {
    double printWidth = 0;    // the picture's full width at this zoom
    double printHeight = 0;   // the same fraction of the printable height
    double neededHeight = 0;  // the height the client area's proportions ask for
    int left = 0;
    int top = 0;
    int destWidth = 0;
    int destHeight = 0;
    bool fits() const { return !(printHeight < neededHeight); }
};
// form: the zoom's hundredth and the margins' tenth as products (x 0.01, x 0.1) or as the
// 16-bit build's quotients (/ 100, / 10).
PrintGeometry printGeometry(int horzSizeMm, int vertSizeMm, int dotsPerInchX, int dotsPerInchY,
                            int zoomPercent, int clientWidth, int clientHeight,
                            ConstantForm form = ConstantForm::products);

// Command 102.
void showPrinterSetup(platform::PrintDialogRecord& record, WindowState& state);
// Command 103, on the picture's print zoom.
void showPrintZoomDialog(platform::WindowHandle window, PrintZoom& zoom);
// Command 104.
// The build's arithmetic and the size its document record declares (20, or 10 in zephos16).
struct PrintBuild {
    ConstantForm form = ConstantForm::products;
    std::uint32_t documentInfoSize = 20;
};
void printPicture(platform::WindowHandle window, WindowState& state, ScreenSize screen,
                  platform::PrintDialogRecord& record, PrintBuild build = {});

}  // namespace zephos
