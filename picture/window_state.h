// The main window's own state, as its procedure, its picture and the run's surface share
// it: whether a run's picture has replaced the title, the one-shot skip of a repaint after
// a modal box, the client size as last read, and the picture's records. The shell holds the
// one record.
#pragma once

#include "picture/picture_state.h"

namespace zephos {

struct WindowState {
    bool hasSimulationPicture = false;  // false while the title picture is shown
    bool skipNextPaint = false;         // one-shot: skip one repaint after a modal box
    int clientWidth = 0;                // refreshed on resize, move, paint and capture
    int clientHeight = 0;
    PictureState picture;
};

}  // namespace zephos
