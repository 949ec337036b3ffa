// Copy: the picture band put on the clipboard 1:1 at the screen's colour depth, through a
// screen-compatible bitmap held in its own memory context, detached and handed over.
#pragma once

#include "picture/export_dib.h"
#include "platform/types.h"

namespace zephos {

// A device-dependent bitmap of the window's band size in a memory context of its own.
class TDDBBitmap {
public:
    explicit TDDBBitmap(platform::WindowHandle window);
    ~TDDBBitmap();
    TDDBBitmap(const TDDBBitmap&) = delete;
    TDDBBitmap& operator=(const TDDBBitmap&) = delete;

    int Create();                                       // 1 when the bitmap was made
    void Destroy();
    int CopyFromWindow(platform::WindowHandle window);  // the band, 1:1

protected:
    platform::DcHandle memoryDC = nullptr;
    platform::BitmapHandle bitmap = nullptr;
    int width = 0;
    int height = 0;
    platform::ObjectHandle previousBitmap = nullptr;   // what memoryDC held before `bitmap`
};

// Hands its bitmap out: once detached, the object no longer deletes it.
class TZoomBitmap : public TDDBBitmap {
public:
    explicit TZoomBitmap(platform::WindowHandle window) : TDDBBitmap(window) {}
    int CopyAndDetach(platform::WindowHandle window);
    platform::BitmapHandle GetDetachedBitmap() const { return detachedBitmap; }

private:
    platform::BitmapHandle detachedBitmap = nullptr;
};

class TDDBClipboard {
public:
    explicit TDDBClipboard(platform::WindowHandle window) : ownerWindow(window) {}
    // Empties the clipboard and places the bitmap there; the clipboard owns it afterwards.
    // False when the clipboard could not be opened or refused the bitmap: the caller keeps it.
    bool PutBitmap(platform::BitmapHandle bitmap);

private:
    platform::WindowHandle ownerWindow = nullptr;
};

// Command 106.
void copyPicture(platform::WindowHandle window, WindowState& state, ScreenSize screen);

}  // namespace zephos
