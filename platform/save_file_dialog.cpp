// The save-file dialog: one filter pair, a title, the default extension appended to a name
// without one, the path-must-exist check and the overwrite prompt (both as message boxes over
// the dialog), the chosen path copied into the caller's buffer, or a cancel, or an error code.
// The dialog lists folders from names and file kinds only: it never opens a file to learn its type.
#include "platform/dialog_internal.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHashFunctions>
#include <QIdentityProxyModel>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStringList>

#include <cstring>

namespace platform {

namespace {

unsigned& lastError() {
    static unsigned code = 0;
    return code;
}

// "Bitmaps (*.bmp)" / "*.bmp" pairs as Qt name filters: the patterns in brackets at the end.
QStringList nameFilters(const char* filter) {
    QStringList filters;
    if (!filter) return filters;
    const char* p = filter;
    while (*p) {
        const QString description = QString::fromLatin1(p);
        p += std::strlen(p) + 1;
        if (!*p) break;
        QString patterns = QString::fromLatin1(p);
        p += std::strlen(p) + 1;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "Bitmaps (*.bmp)" already names its patterns the way Qt reads them.
        const QString bracketed = QLatin1Char('(') + patterns + QLatin1Char(')');
        filters << (description.endsWith(bracketed) ? description
                                                    : description + QLatin1Char(' ') + bracketed);
    }
    return filters;
}

QString withDefaultExtension(const QString& path, const char* extension) {
    if (!extension || !*extension || path.isEmpty()) return path;
    if (QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + QString::fromLatin1(extension);
}

// Icons and type names for the dialog's list and its completer, from the name's extension and
// the kind of entry. Qt's own provider sniffs the contents of a file whose name says nothing of
// its type, and does so on the main thread as a folder is listed: a file whose read never
// returns (/proc/kmsg with the kernel's log drained, a hung network share) froze the program.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::icon(info.isDir() ? Folder : File);
        const QMimeType type = byName(info);
        // One icon for each of the theme's names, as for the style's icons (shared_icons.cpp).
        const QString name = type.iconName();
        const QIcon themed = type.isDefault() ? QIcon()
                                              : sharedIcon(QLatin1String("theme ") + name,
                                                           [&] { return QIcon::fromTheme(name); });
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override {
        // Folders, drives and links are told apart without reading anything.
        if (!info.isFile()) return QFileIconProvider::type(info);
        const QMimeType type = byName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType byName(const QFileInfo& info) const {
        return mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }

    QMimeDatabase mimeTypes;
};

// The folder's model as the dialog's views see it. The file system model hands the name column's
// header a new blank image at every paint, to line the name up with the icons below it; drawn
// as an icon, each one left a pixmap in Qt's pixmap cache under a key of its own. One icon made
// once is drawn the same.
class FolderViewModel : public QIdentityProxyModel {
public:
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        QVariant data = QIdentityProxyModel::headerData(section, orientation, role);
        if (role != Qt::DecorationRole || data.typeId() != QMetaType::QImage) return data;
        const QImage image = data.value<QImage>();
        const QString name = QStringLiteral("header %1x%2 %3")
                                 .arg(image.width())
                                 .arg(image.height())
                                 .arg(qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes())));
        return sharedIcon(name, [&] { return QIcon(QPixmap::fromImage(image)); });
    }
};

// The user's choice, or an empty string for a cancel; false with the code set for a failure.
bool askForPath(const SaveFileRequest& request, const QString& initial, QString& chosen) {
    chosen.clear();
    if (DialogDriverHooks* driver = dialogDriver()) {
        const SaveFileAnswer answer = driver->answerSaveFile(request);
        switch (answer.kind) {
        case SaveFileAnswer::Kind::Path: chosen = QFile::decodeName(answer.path.c_str()); return true;
        case SaveFileAnswer::Kind::Cancel: return true;
        case SaveFileAnswer::Kind::Fail: lastError() = answer.errorCode; return false;
        }
        return true;
    }
    NameOnlyIconProvider icons;   // outlives the dialog and its model
    QFileDialog dialog(ownerWidgetOf(isLiveWindow(request.owner) ? request.owner : nullptr),
                       request.title ? textFromBytes(request.title) : QStringLiteral("Save As"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);   // asked below, like every box
    dialog.setIconProvider(&icons);   // before the event loop lists anything
    dialog.setProxyModel(new FolderViewModel);   // the dialog owns it
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = nameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!initial.isEmpty()) dialog.selectFile(initial);
    dialog.setWindowModality(Qt::ApplicationModal);
    keepWithOwner(&dialog, true);
    int result = 0;
    {
        ActivationKeeper activation;
        ModalLoopScope scope;
        result = dialog.exec();
    }
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().first();
    return true;
}

}  // namespace

unsigned commonDialogError() { return lastError(); }
void setCommonDialogError(unsigned code) { lastError() = code; }

bool getSaveFileName(SaveFileRequest& request) {
    lastError() = 0;
    if (!request.file || request.fileSize <= 0) {
        lastError() = cdErrInitialization;
        return false;
    }
    const QString title = request.title ? textFromBytes(request.title) : QStringLiteral("Save As");
    QString initial = QFile::decodeName(request.file);

    for (;;) {
        QString chosen;
        if (!askForPath(request, initial, chosen)) return false;
        if (chosen.isEmpty()) return false;   // cancelled
        chosen = withDefaultExtension(chosen, request.defaultExtension);
        const QFileInfo info(chosen);
        const std::string shown = QFile::encodeName(QDir::toNativeSeparators(chosen)).toStdString();

        if (info.isDir() || info.fileName().isEmpty()) {
            messageBox(request.owner, (shown + "\nThe file name is not valid.").c_str(),
                       bytesFromText(title).c_str(), mbOk | mbIconWarning);
            initial = chosen;
            continue;
        }
        if ((request.flags & ofnPathMustExist) && !info.absoluteDir().exists()) {
            messageBox(request.owner,
                       (shown + "\nPath does not exist.\nCheck the path and try again.").c_str(),
                       bytesFromText(title).c_str(), mbOk | mbIconWarning);
            initial = chosen;
            continue;
        }
        if ((request.flags & ofnOverwritePrompt) && info.exists()) {
            if (messageBox(request.owner, (shown + " already exists.\nDo you want to replace it?").c_str(),
                           bytesFromText(title).c_str(), mbYesNo | mbIconWarning) != idYes) {
                initial = chosen;
                continue;
            }
        }
        const QByteArray path = QFile::encodeName(info.absoluteFilePath());
        if (path.size() + 1 > request.fileSize) {
            lastError() = fnErrBufferTooSmall;
            return false;
        }
        std::memcpy(request.file, path.constData(), static_cast<std::size_t>(path.size()));
        request.file[path.size()] = '\0';
        return true;
    }
}

}  // namespace platform
