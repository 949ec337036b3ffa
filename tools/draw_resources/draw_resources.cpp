// draw-resources: draws the tool bar bitmaps, the title picture and the icon and writes
// them as 4-bit BMP files into <resources>/bitmaps and <resources>/icons. Run by hand when
// a picture changes; the files it writes are committed, the build does not run it.
#include "bmp_file.h"
#include "button_pictures.h"
#include "title_picture.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace zephos::draw;
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-resources <resources folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code error;
    fs::create_directories(root / "bitmaps", error);
    fs::create_directories(root / "icons", error);

    int failures = 0;
    auto write = [&](const fs::path& folder, const NamedPicture& picture) {
        const std::string path = (folder / (picture.name + ".bmp")).string();
        if (writeBmp4(path, picture.canvas)) {
            std::printf("%s %dx%d\n", path.c_str(), picture.canvas.width(),
                        picture.canvas.height());
        } else {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    };
    for (const NamedPicture& button : drawButtonPictures()) write(root / "bitmaps", button);
    write(root / "bitmaps", drawTitlePicture());
    write(root / "icons", drawIcon());
    return failures == 0 ? 0 : 1;
}
