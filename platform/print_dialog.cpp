// The print and printer set-up dialogs on one persistent record whose settings keep the chosen
// printer (a QPrinter the layer owns) from dialog to dialog, the printer context they hand back,
// and the document calls on it: startDoc with a name, startPage, endPage, endDoc.
#include "platform/dialog_internal.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <map>

namespace platform {

namespace {

// Settings records live as long as the Qt application; they are given back before it goes.
std::vector<std::unique_ptr<PrinterSettings>>& settingsRecords() {
    static std::vector<std::unique_ptr<PrinterSettings>> records;
    return records;
}

void releaseSettingsRecords() { settingsRecords().clear(); }

PrinterSettings* newSettings() {
    if (settingsRecords().empty()) qAddPostRoutine(releaseSettingsRecords);
    auto settings = std::make_unique<PrinterSettings>();
    settings->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    settingsRecords().push_back(std::move(settings));
    return settingsRecords().back().get();
}

bool knownSettings(const PrinterSettings* settings) {
    for (const auto& record : settingsRecords()) {
        if (record.get() == settings) return true;
    }
    return false;
}

void usePdf(QPrinter& printer, const PrintAnswer& answer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(answer.pdfPath.c_str()));
    printer.setResolution(answer.dotsPerInch);
    printer.setFullPage(false);
    const QPageSize paper(QSizeF(answer.paperWidthMm, answer.paperHeightMm), QPageSize::Millimeter);
    const double m = answer.marginMm;
    printer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF(m, m, m, m),
                                      QPageLayout::Millimeter));
}

// Document state of a printer context: the pages begun so far and whether one is open.
struct PrintJob {
    int pagesBegun = 0;
    bool pageOpen = false;
};

std::map<const DeviceContext*, PrintJob>& jobs() {
    static std::map<const DeviceContext*, PrintJob> all;
    return all;
}

bool isPrinterDc(DcHandle dc) { return dc && dc->kind == DcKind::Printer && dc->printer; }

// Qt has no printer set-up dialog of its own: its print dialog becomes one. Set-up chooses the
// printer and its settings (properties, paper, colour, duplex) and prints nothing, so it is
// accepted with OK, and a print job's own choices (the copies and the page range, on the tab
// that holds the copies box) are not offered.
void makeSetupDialog(QPrintDialog& dialog) {
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QStringLiteral("OK"));
    }
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->findChild<QSpinBox*>()) tabs->setTabVisible(i, false);
        }
    }
}

}  // namespace

bool printDialog(PrintDialogRecord& record) {
    setCommonDialogError(0);
    record.dc = nullptr;
    if (!record.settings || !knownSettings(record.settings)) record.settings = newSettings();
    QPrinter& printer = *record.settings->printer;
    const bool setup = (record.flags & pdPrintSetup) != 0;
    Window* owner = isLiveWindow(record.owner) ? record.owner : nullptr;

    bool confirmed = false;
    if (DialogDriverHooks* driver = dialogDriver()) {
        const PrintAnswer answer = driver->answerPrint(record, setup);
        confirmed = answer.confirmed;
        if (confirmed && answer.toPdf) usePdf(printer, answer);
    } else {
        QPrintDialog dialog(&printer, ownerWidgetOf(owner));
        dialog.setWindowTitle(setup ? QStringLiteral("Print Setup") : QStringLiteral("Print"));
        QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
                                                           QAbstractPrintDialog::PrintShowPageSize;
        if (!setup) {
            if (!(record.flags & pdNoSelection)) options |= QAbstractPrintDialog::PrintSelection;
            if (!(record.flags & pdNoPageNums)) options |= QAbstractPrintDialog::PrintPageRange;
        }
        dialog.setOptions(options);
        if (setup) makeSetupDialog(dialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        keepWithOwner(&dialog, true);
        ActivationKeeper activation;
        ModalLoopScope scope;
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed) return false;
    record.settings->chosen = true;

    // The set-up dialog only chooses; the print dialog hands back a context on the chosen printer.
    if (!setup && (record.flags & pdReturnDc)) {
        record.dc = createPrinterDc(&printer);
        if (!record.dc) {
            setCommonDialogError(pdErrNoDefaultPrinter);
            return false;
        }
        jobs().erase(record.dc);
    }
    return true;
}

int startDoc(DcHandle printer, const char* documentName) {
    if (!isPrinterDc(printer) || printer->painter.isActive()) return -1;
    QPrinter& device = *printer->printer;
    device.setDocName(textFromBytes(documentName ? documentName : ""));
    if (device.outputFormat() == QPrinter::NativeFormat && !device.isValid()) return -1;
    if (!printer->painter.begin(&device)) return -1;
    // The program prints line drawings: their pictures go to the printer as they are
    // (deflated), never as JPEG, which blurs the one-pixel tracks and shifts their colours.
    printer->painter.setRenderHint(QPainter::LosslessImageRendering);
    jobs()[printer] = PrintJob{};
    return 1;
}

namespace {
DocumentInfo lastStarted;
}  // namespace

int startDoc(DcHandle printer, const DocumentInfo& info) {
    lastStarted = info;
    lastStarted.documentName = nullptr;   // the caller's text need not outlive the call
    lastStarted.output = nullptr;
    return startDoc(printer, info.documentName);
}

const DocumentInfo& lastDocumentInfo() { return lastStarted; }

int startPage(DcHandle printer) {
    if (!isPrinterDc(printer) || !printer->painter.isActive()) return -1;
    PrintJob& job = jobs()[printer];
    if (job.pageOpen) return -1;
    // The first page comes with the document; each further one is a new sheet.
    if (job.pagesBegun > 0 && !printer->printer->newPage()) return -1;
    ++job.pagesBegun;
    job.pageOpen = true;
    return 1;
}

int endPage(DcHandle printer) {
    if (!isPrinterDc(printer) || !printer->painter.isActive()) return -1;
    PrintJob& job = jobs()[printer];
    if (!job.pageOpen) return -1;
    job.pageOpen = false;
    return 1;
}

int endDoc(DcHandle printer) {
    if (!isPrinterDc(printer) || !printer->painter.isActive()) return -1;
    const bool finished = printer->painter.end();
    jobs().erase(printer);
    return finished ? 1 : -1;
}

}  // namespace platform
