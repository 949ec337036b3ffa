// The Help menu's boxes. The credit lines name the project and its maintainers' address, never
// a person: the program is the work of the Zephos authors as a whole.
#include "shell/help_boxes.h"

#include "platform/dialogs.h"
#include "shell/program_state.h"

namespace zephos {

namespace {

// The blanks inside the lines are part of the texts: the boxes use a proportional face, and
// the padding before each colon is what the lines have always had.
constexpr const char about[] =
    "     *** Ion Scattering Monte Carlo Simulation ***\n"
    "\n"
    " Monte Carlo Simulation with graphical plot of ion\n"
    " trajectories parameterized Rutherford and ZBL\n"
    " potential, originally developed by the Zephos authors\n"
    " on March, 1997.\n"
    "\n"
    " Report bugs and suggestions would be appreciated.\n"
    "\n"
    "April, 1997\n"
    // The credit lines: the author, the author's department, the company, the contact.
    "The Zephos authors\n"
    "Zephos developers\n"
    "The Zephos project\n"
    "E-mail: maintainers@users.noreply.c-seed-88ae51e5.example";

}  // namespace

// How to Use pads six command lines differently in each build (Save As, Print, Exit,
// Parameters, Calculator, Bitmap Viewer); the other lines are the same.
extern const char howToUseText32[] =
    "                *******  COMMANDS  *******\n"
    "File\n"
    "  *Save As        : Saves the Bitmap (DIB) with a filename.\n"
    "  *Printer Setup  : Allows printer section and driver setup.\n"
    "  *Print Zoom     : Sets the print zooming factor.\n"
    "  *Print             : Prints the Bitmap.\n"
    "  *Exit              : Closes MC application.\n"
    "Edit\n"
    "  *Copy              : Copies the image (DDB) to Clipboard.\n"
    "Monte Carlo\n"
    "  *Zooming Factor : Sets trajectory size in a specimen.\n"
    "  *Choice           : Selects an ion source and a specimen.\n"
    "  *Parameters      : Sets parameters for MC calculation.\n"
    "Tools\n"
    "  *Calculator           : Executes Solid Calculator.\n"
    "  *Image Capture     : Executes Image Capture.\n"
    "  *Bitmap Viewer     : Executes Bitmap Viewer.\n"
    "  *MS Windows        : Selects MS Windows in use.\n";

extern const char howToUseText16[] =
    "                *******  COMMANDS  *******\n"
    "File\n"
    "  *Save As         : Saves the Bitmap (DIB) with a filename.\n"
    "  *Printer Setup  : Allows printer section and driver setup.\n"
    "  *Print Zoom     : Sets the print zooming factor.\n"
    "  *Print               : Prints the Bitmap.\n"
    "  *Exit                : Closes MC application.\n"
    "Edit\n"
    "  *Copy              : Copies the image (DDB) to Clipboard.\n"
    "Monte Carlo\n"
    "  *Zooming Factor : Sets trajectory size in a specimen.\n"
    "  *Choice           : Selects an ion source and a specimen.\n"
    "  *Parameters     : Sets parameters for MC calculation.\n"
    "Tools\n"
    "  *Calculator            : Executes Solid Calculator.\n"
    "  *Image Capture     : Executes Image Capture.\n"
    "  *Bitmap Viewer      : Executes Bitmap Viewer.\n"
    "  *MS Windows        : Selects MS Windows in use.\n";

extern const char versionText32[] =
    "      Ion Scattering\n"
    "Monte Carlo Simulation\n"
    "           (32bit)\n"
    "\n"
    "        Version 2.23\n"
    "\n"
    "by the Zephos project\n"
    "model by the Zephos authors";

extern const char versionText16[] =
    "      Ion Scattering\n"
    "Monte Carlo Simulation\n"
    "\n"
    "        Version 1.22\n"
    "\n"
    "by the Zephos project\n"
    "model by the Zephos authors";

namespace {

void showHelpBox(platform::WindowHandle mainWindow, const char* text, const char* caption) {
    platform::messageBox(mainWindow, text, caption, platform::mbOk);
    programState().window.skipNextPaint = false;
}

}  // namespace

const char* aboutText() { return about; }
const char* howToUseText() { return programState().variant->howToUse; }
const char* versionText() { return programState().variant->version; }

void showAbout(platform::WindowHandle mainWindow) { showHelpBox(mainWindow, about, aboutCaption); }

void showHowToUse(platform::WindowHandle mainWindow) {
    showHelpBox(mainWindow, howToUseText(), howToUseCaption);
}

void showVersion(platform::WindowHandle mainWindow) {
    showHelpBox(mainWindow, versionText(), versionCaption);
}

}  // namespace zephos
