// Save As: the file header, the block written in one piece through a replacement file, the
// save dialog with its one filter, title, flags and default extension, and its failures.
#include "picture/bmp_export.h"

#include "files/file_replacement.h"
#include "platform/dialogs.h"
#include "platform/memory_blocks.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zephos {

namespace {

constexpr unsigned messageFlags = platform::mbOk | platform::mbIconError;
constexpr std::uint16_t bitmapFileType = 0x4D42;   // "BM"
constexpr std::uint32_t rowsOffsetInFile = 118;    // 14 + 40 + 16 x 4

// One filter pair, each text ended by a zero byte and the list by a second one.
constexpr char bitmapFilter[] = "Bitmaps (*.bmp)\0*.bmp\0";

// A failed save whose temporary file could not be removed: its name, so that it can be
// deleted (the old file is as it was all the same).
void showTemporaryLeft(platform::WindowHandle window, files::FileReplacement& file) {
    file.abandon();
    const files::ReplaceResult& result = file.result();
    if (result.temporaryLeft.empty()) {
        return;
    }
    const std::string text = "Error: The temporary file\n" + result.temporaryLeft +
                             "\ncould not be removed (" + std::strerror(result.temporaryError) +
                             "). Delete it.";
    platform::messageBox(window, text.c_str(), "Open Error", messageFlags);
}

void showOpenError(platform::WindowHandle window, files::FileReplacement& file) {
    file.abandon();
    platform::messageBox(window, "Error: Unable to open file.", "Open Error", messageFlags);
    showTemporaryLeft(window, file);
}

void showWriteError(platform::WindowHandle window, files::FileReplacement& file) {
    file.abandon();
    platform::messageBox(window, "Error: File write error.", "Open Error", messageFlags);
    showTemporaryLeft(window, file);
}

// The file took the name, but the rename may not yet be on disk.
void showFolderNotFlushed(platform::WindowHandle window, const files::FileReplacement& file) {
    const std::string text = "The picture was saved as\n" + file.target() +
                             ",\nbut flushing the folder to disk failed (" +
                             std::strerror(file.result().error) +
                             ").\nThe file can be lost if the system stops now.";
    platform::messageBox(window, text.c_str(), "Open Error", messageFlags);
}

}  // namespace

int writeBmpFile(platform::WindowHandle window, const char* path, PictureState& picture) {
    // A read-only file stays as it is; a link keeps pointing at the file it names, which gets
    // the picture, as writing through it would do.
    files::ReplaceOptions options;
    options.refuseUnwritableTarget = true;
    options.followTargetLink = true;
    files::FileReplacement file;
    if (!file.create(path, options)) {
        showOpenError(window, file);
        return 0;
    }
    ExportDib& dib = picture.exportDib;
    const std::size_t size = platform::globalSize(dib.memoryHandle);
    BmpFileHeader& header = picture.fileHeader;
    header = BmpFileHeader{};
    header.type = bitmapFileType;
    header.size = static_cast<std::uint32_t>(size + sizeof(BmpFileHeader));
    header.offBits = rowsOffsetInFile;
    if (!file.write(&header, sizeof header)) {
        showWriteError(window, file);
        return 0;
    }
    lockExportDib(window, picture);
    if (dib.lockedBase == nullptr || !file.write(dib.lockedBase, size)) {
        showWriteError(window, file);
        unlockExportDib(picture);
        return 0;
    }
    unlockExportDib(picture);
    if (!file.commit()) {
        showWriteError(window, file);
        return 0;
    }
    if (file.result().failedStep == files::ReplaceStep::flushFolder) {
        showFolderNotFlushed(window, file);
    }
    return 1;
}

void saveAsBitmap(platform::WindowHandle window, WindowState& state, ScreenSize screen,
                  std::uint32_t saveRecordSize) {
    if (!checkWindowOnScreen(window, screen) || !checkPictureBandNotEmpty(window)) {
        return;
    }
    state.skipNextPaint = true;
    // Read before the dialog opens, so that the dialog never covers the band being read.
    PictureState& picture = state.picture;
    if (!buildExportDib(window, picture)) {
        platform::messageBox(window, "Error: Not enough memory for the picture.", "Open Error",
                             messageFlags);
        state.skipNextPaint = false;
        return;
    }
    char* fileName = picture.exportFileName;
    fileName[0] = '\0';

    platform::SaveFileRequest request;
    request.structSize = saveRecordSize;
    request.owner = window;
    request.filter = bitmapFilter;
    request.file = fileName;
    request.fileSize = exportFileNameSize;
    request.title = "Select Bitmap File";
    request.flags = platform::ofnPathMustExist | platform::ofnShowHelp |
                    platform::ofnHideReadOnly | platform::ofnOverwritePrompt;
    request.defaultExtension = "BMP";
    if (platform::getSaveFileName(request)) {
        writeBmpFile(window, fileName, picture);
        freeExportDib(picture);
        state.skipNextPaint = false;
        return;
    }
    const unsigned error = platform::commonDialogError();
    if (error != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "GetSaveFileName error 0x%lx",
                      static_cast<unsigned long>(error));
        platform::messageBox(window, text, "Open Error", messageFlags);
    }
}

}  // namespace zephos
