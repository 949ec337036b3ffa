// The main window's picture band: the title picture shown until the first run, and the
// capture of a run's plot that every later paint, move and resize redraws, stretched to the
// current client size.
#pragma once

#include "picture/window_state.h"
#include "platform/types.h"

namespace zephos {

// The top of the picture band in client pixels; the strip above lies under the tool bar.
inline constexpr int pictureTop = 21;

// Reads the client rectangle into state's clientWidth and clientHeight (absolute values);
// while the window is minimised they keep the size it had.
void refreshClientSize(platform::WindowHandle window, WindowState& state);

void showTitlePicture(platform::WindowHandle window, WindowState& state);
void redrawOnMove(platform::WindowHandle window, WindowState& state);
// Paints the band; once a simulation picture exists it also enables the tool bar's
// Save As, Print and Copy buttons (children of toolBar, when there is one).
void paintMainWindow(platform::WindowHandle window, WindowState& state,
                     platform::WindowHandle toolBar);
void capturePicture(platform::WindowHandle window, WindowState& state);
void restorePicture(const WindowState& state);
void releasePicture(platform::WindowHandle window, WindowState& state);
void releaseTitlePicture(platform::WindowHandle window, WindowState& state);
// Lets go of what the band shows: the title until the first run, the last capture after.
void releaseShownPicture(platform::WindowHandle window, WindowState& state);
// A run's pass takes the band over: what it showed is let go, and from now on it shows the
// run's picture.
void beginSimulationPicture(platform::WindowHandle window, WindowState& state);

// Where the title goes on redraws after creation: centred, or at 0 when the client area
// is too small for it.
platform::Point titleRedrawPlacement(const WindowState& state);

}  // namespace zephos
