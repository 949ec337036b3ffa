// The tool bar buttons' faces and pictures: a floppy disk (Save As), a printer (Print), two
// sheets (Copy), an ion gun with its beam (Ion Source), a specimen block (Specimen) and a
// fan of trajectories in a specimen (Parameters), on classic raised and pressed faces.
#include "button_pictures.h"


namespace zephos::draw {
namespace {

constexpr int buttonHeight = 20;

enum class Face { Up, Dn, In };

PixelCanvas fromArt(const PixelArt& rows) {
    PixelCanvas picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                        clear);
    picture.art(0, 0, rows);
    return picture;
}

PixelCanvas floppyDisk() {
    return fromArt({
        "KKKKKKKKKKKKKK..",
        "KnKWWWWWWWWKnnK.",
        "KnKWWWWWWWWKnnnK",
        "KnKWGGGGGGWKnnnK",
        "KnKWWWWWWWWKnnnK",
        "KnKWGGGGGGWKnnnK",
        "KnKWWWWWWWWKnnnK",
        "KnnKKKKKKKKnnnnK",
        "KnnnnnnnnnnnnnnK",
        "KnnnnnnnnnnnnnnK",
        "KnnsssssssssnnnK",
        "KnnsKKssssssnnnK",
        "KnnsKKssssssnnnK",
        "KnnsKKssssssnnnK",
        "KKKKKKKKKKKKKKKK",
    });
}

PixelCanvas printer() {
    return fromArt({
        "....KKKKKKKKKKK.....",
        "....KWWWWWWWWWK.....",
        "....KWKKKKKKKWK.....",
        "....KWWWWWWWWWK.....",
        "....KWKKKKKWWWK.....",
        "..KKKKKKKKKKKKKKKK..",
        ".KWWWWWWWWWWWWWWWsK.",
        "KWsssssssssssssssGGK",
        "KWssssssssssssLLsGGK",
        "KWsssssssssssssssGGK",
        "KGGGGGGGGGGGGGGGGGGK",
        "KKKKKKKKKKKKKKKKKKKK",
        "..KGGGGGGGGGGGGGGK..",
        "..KKKKKKKKKKKKKKKK..",
    });
}

PixelCanvas twoSheets() {
    const PixelArt sheet = {
        "KKKKKKK...",
        "KWWWWWKK..",
        "KWWWWWKWK.",
        "KWKKKWKKKK",
        "KWWWWWWWWK",
        "KWKKKKKKWK",
        "KWWWWWWWWK",
        "KWKKKKKWWK",
        "KWWWWWWWWK",
        "KWWWWWWWWK",
        "KKKKKKKKKK",
    };
    PixelCanvas picture(17, 15, clear);
    picture.art(0, 0, sheet);
    picture.art(7, 4, sheet);
    return picture;
}

PixelCanvas ionGun() {
    return fromArt({
        "......................R...",
        ".KKKKKKKKKK..........RRR..",
        "KWWWWWWWWWWK..........R...",
        "KWssnsssnssKKK............",
        "KWssnsssnssKsGKK..........",
        "KsssnsssnssKssGGKYRRRRRRRR",
        "KGGGnGGGnGGKsGKK..........",
        "KGGGnGGGnGGKKK............",
        "KGGGnGGGnGGK.......R......",
        ".KKKKKKKKKK.......RRR.....",
        "...................R......",
    });
}

// An oblique view of a block: front face, top face and right face, outlined in black.
PixelCanvas specimenBlock() {
    constexpr int front = 14;   // front face is front x front - 4
    constexpr int depth = 5;
    const int width = front + depth + 1;
    const int height = front - 4 + depth + 1;
    PixelCanvas picture(width, height, clear);
    const int frontTop = depth, frontBottom = height - 1, frontRight = front;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool inFront = x <= frontRight && y >= frontTop;
            bool inTop = y <= frontTop && x >= depth - y && x <= depth - y + front;
            int sideLeft = frontRight;
            bool inSide = x >= sideLeft && x <= width - 1 && y >= width - 1 - x &&
                          y <= frontBottom - (x - frontRight);
            if (inFront) {
                bool edge = x == 0 || x == frontRight || y == frontTop || y == frontBottom;
                bool grain = (x % 4 == 2) && (y % 3 == 0) && !edge;
                picture.set(x, y, edge ? Black : (grain ? Navy : Teal));
            } else if (inTop) {
                bool edge = y == 0 || x == depth - y || x == depth - y + front;
                picture.set(x, y, edge ? Black : Cyan);
            } else if (inSide) {
                bool edge = x == width - 1 || y == width - 1 - x ||
                            y == frontBottom - (x - frontRight);
                picture.set(x, y, edge ? Black : Navy);
            }
        }
    return picture;
}

// Ion paths from the entry point, red while fast, dark red as they slow, black at the end.
PixelCanvas trajectoryFan() {
    PixelCanvas picture(26, 15, clear);
    picture.fillRect(0, 3, 26, 12, White);
    picture.frameRect(0, 3, 26, 12, Black);
    picture.line(12, 0, 12, 3, Red);
    picture.line(13, 0, 13, 3, Red);
    struct Path {
        int points[4][2];
    };
    const Path paths[] = {
        {{{12, 4}, {11, 7}, {9, 9}, {8, 12}}},
        {{{13, 4}, {14, 8}, {17, 10}, {18, 12}}},
        {{{12, 4}, {9, 6}, {5, 8}, {3, 11}}},
        {{{13, 4}, {16, 6}, {20, 7}, {22, 10}}},
        {{{12, 4}, {12, 9}, {13, 11}, {12, 13}}},
        {{{13, 4}, {15, 9}, {19, 11}, {21, 13}}},
        {{{12, 4}, {7, 5}, {5, 5}, {3, 6}}},
    };
    const Colour shades[3] = {Red, DarkRed, Black};
    for (const Path& path : paths)
        for (int s = 0; s < 3; ++s)
            picture.line(path.points[s][0], path.points[s][1], path.points[s + 1][0],
                         path.points[s + 1][1], shades[s]);
    return picture;
}

// Classic raised face: white on the top and left edges, grey then black on the bottom and
// right; pressed, the edges change places.
PixelCanvas buttonFace(int width, Face face) {
    PixelCanvas c(width, buttonHeight, Silver);
    const int w = width, h = buttonHeight;
    if (face == Face::Dn) {
        c.line(0, 0, w - 1, 0, Black);
        c.line(0, 0, 0, h - 1, Black);
        c.line(1, 1, w - 2, 1, Grey);
        c.line(1, 1, 1, h - 2, Grey);
        c.line(1, h - 1, w - 1, h - 1, White);
        c.line(w - 1, 1, w - 1, h - 1, White);
    } else {
        c.line(0, 0, w - 2, 0, White);
        c.line(0, 0, 0, h - 2, White);
        c.line(1, h - 2, w - 2, h - 2, Grey);
        c.line(w - 2, 1, w - 2, h - 2, Grey);
        c.line(0, h - 1, w - 1, h - 1, Black);
        c.line(w - 1, 0, w - 1, h - 1, Black);
    }
    return c;
}

// A colour dark enough (luminance below about 80 of 255) to be part of the picture's shape
// in the embossed, disabled look: outlines, strokes and dark bodies. Lighter fills fall back
// to the face, so a picture keeps its inner lines instead of turning into one grey blot.
bool isDark(Pixel p) {
    return p == Black || p == DarkRed || p == DarkGreen || p == Navy || p == Purple ||
           p == Red || p == Blue;
}

PixelCanvas button(int width, const PixelCanvas* picture, Face face) {
    PixelCanvas c = buttonFace(width, face);
    if (picture == nullptr) return c;
    int x = (width - picture->width()) / 2;
    int y = (buttonHeight - picture->height()) / 2;
    if (face == Face::Dn) {
        c.paste(x + 1, y + 1, *picture);
    } else if (face == Face::Up) {
        c.paste(x, y, *picture);
    } else {
        // Embossed: the shape in white one pixel down and right, then in grey on top.
        for (int pass = 0; pass < 2; ++pass)
            for (int j = 0; j < picture->height(); ++j)
                for (int i = 0; i < picture->width(); ++i)
                    if (isDark(picture->at(i, j))) {
                        if (pass == 0)
                            c.set(x + i + 1, y + j + 1, White);
                        else
                            c.set(x + i, y + j, Grey);
                    }
    }
    return c;
}

}  // namespace

std::vector<NamedPicture> drawButtonPictures() {
    struct Button {
        const char* stem;
        int width;
        PixelCanvas (*picture)();
    };
    const Button buttons[] = {
        {"Gap", 16, nullptr},
        {"SaveAs", 32, floppyDisk},
        {"Print", 32, printer},
        {"Copy", 32, twoSheets},
        {"Ion", 32, ionGun},
        {"Materi", 32, specimenBlock},
        {"ZephosW", 32, trajectoryFan},
        {"Space", 1280, nullptr},
    };
    std::vector<NamedPicture> out;
    for (const Button& b : buttons) {
        PixelCanvas picture = b.picture ? b.picture() : PixelCanvas(1, 1, clear);
        const PixelCanvas* p = b.picture ? &picture : nullptr;
        out.push_back({std::string(b.stem) + "Up", button(b.width, p, Face::Up)});
        out.push_back({std::string(b.stem) + "Dn", button(b.width, p, Face::Dn)});
        out.push_back({std::string(b.stem) + "In", button(b.width, p, Face::In)});
    }
    return out;
}

}  // namespace zephos::draw
