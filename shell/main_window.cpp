// Program entry and the main window procedure: class registration, the creation rectangle,
// the tool bar, the message loop, the command table, resizing, menu enabling, the screen
// saver switched off for the program's life, and the clean-up at exit.
#include "shell/main_window.h"

#include "input/ion_source_dialog.h"
#include "input/parameters_dialog.h"
#include "input/specimen_dialog.h"
#include "input/zoom_dialog.h"
#include "picture/bmp_export.h"
#include "picture/clipboard_copy.h"
#include "picture/print_picture.h"
#include "picture/window_picture.h"
#include "resources/resource_ids.h"
#include "shell/display_language.h"
#include "shell/help_boxes.h"
#include "shell/program_state.h"
#include "shell/sibling_tools.h"
#include "shell/tool_bar.h"
#include "shell/window_surface.h"

namespace zephos {

namespace {

// The Parameters command: the dialog fills the parameters, and only values it accepted run.
void runSimulation(platform::WindowHandle mainWindow) {
    ProgramState& program = programState();
    if (!showParametersDialog(mainWindow, program.parameters, program.parameterSnapshot,
                              program.variant->arithmetic, program.parametersDialog,
                              program.window.skipNextPaint)) {
        return;   // closed or refused: nothing is computed or drawn
    }
    WindowSurface surface(mainWindow, program.window);
    program.run.runSimulation(surface, program.parameters, program.parameterSnapshot);
}

void exitProgram(platform::WindowHandle mainWindow) { cleanUpAndQuit(mainWindow); }

void showIonSourceDialog(platform::WindowHandle mainWindow) {
    ProgramState& program = programState();
    zephos::showIonSourceDialog(mainWindow, program.parameters,
                                program.window.skipNextPaint);
}

void showZoomDialog(platform::WindowHandle mainWindow) {
    ProgramState& program = programState();
    zephos::showZoomDialog(mainWindow, program.parameters, program.window.skipNextPaint,
                           program.variant->arithmetic.constantForm);
}

void showSpecimen(platform::WindowHandle mainWindow) {
    ProgramState& program = programState();
    showSpecimenDialog(mainWindow, program.parameters, program.specimenDialog,
                       program.window.skipNextPaint, program.variant->dataBlkRemoval);
}

ScreenSize screenAtEntry() {
    const ProgramState& program = programState();
    return {program.screenWidth, program.screenHeight};
}

void saveAsCommand(platform::WindowHandle mainWindow) {
    saveAsBitmap(mainWindow, programState().window, screenAtEntry(),
                 programState().variant->saveFileRecordSize);
}

void printerSetupCommand(platform::WindowHandle) {
    ProgramState& program = programState();
    showPrinterSetup(program.printDialogRecord, program.window);
}

void printCommand(platform::WindowHandle mainWindow) {
    ProgramState& program = programState();
    printPicture(mainWindow, program.window, screenAtEntry(), program.printDialogRecord,
                 {program.variant->arithmetic.constantForm, program.variant->documentInfoSize});
}

void printZoomCommand(platform::WindowHandle mainWindow) {
    showPrintZoomDialog(mainWindow, programState().window.picture.printZoom);
}

void copyCommand(platform::WindowHandle mainWindow) {
    copyPicture(mainWindow, programState().window, screenAtEntry());
}

struct CommandEntry {
    command::Id command;
    CommandHandler handler;
};

// Commands of the menu and the tool bar. Numbers without an entry do nothing.
constexpr CommandEntry commandTable[] = {
    {command::saveAs, saveAsCommand},
    {command::printerSetup, printerSetupCommand},
    {command::printZoom, printZoomCommand},
    {command::print, printCommand},
    {command::exit, exitProgram},
    {command::copy, copyCommand},
    {command::parameters, runSimulation},
    {command::zoomingFactor, showZoomDialog},
    {command::ionSource, showIonSourceDialog},
    {command::specimen, showSpecimen},
    {command::displayLanguage, showLanguageDialog},
    // The Tools and Help menus.
    {command::solidCalculator, startSolidCalculator},
    {command::imageCapture, startImageCapture},
    {command::bitmapViewer, startBitmapViewer},
    {command::about, showAbout},
    {command::howToUse, showHowToUse},
    {command::version, showVersion},
};

void prepareScreenSaver() {
    ProgramState& program = programState();
    if (platform::getScreenSaverActive()) {
        platform::setScreenSaverActive(false, program.variant->notifyScreenSaverChange);
        program.screenSaverWasActive = true;
    }
}

std::intptr_t createMainWindow(platform::WindowHandle window) {
    ProgramState& program = programState();
    program.mainWindow = window;
    showTitlePicture(window, program.window);
    detectDisplayLanguage(window);
    prepareScreenSaver();
    return 0;
}

}  // namespace

ProgramState& programState() {
    static ProgramState state;
    return state;
}

platform::Rect initialWindowRect(int screenWidth, int screenHeight) {
    platform::Rect rect;
    rect.left = static_cast<int>(screenWidth * 0.05);
    rect.top = static_cast<int>(screenHeight * 0.05);
    rect.right = rect.left + static_cast<int>(screenWidth * 0.9);
    rect.bottom = rect.top + static_cast<int>(screenHeight * 0.9);
    return rect;
}

CommandHandler commandHandler(int command) {
    for (const CommandEntry& entry : commandTable) {
        if (entry.command == command) {
            return entry.handler;
        }
    }
    return nullptr;
}

int programEntry(platform::InstanceHandle instance, int showCommand, const BuildVariant& variant) {
    if (!createProgramWindows(instance, showCommand, variant)) {
        return 0;
    }
    return runMessageLoop();
}

int runMessageLoop() {
    platform::Message message;
    while (platform::getMessage(message)) {
        platform::translateMessage(message);
        platform::dispatchMessage(message);
    }
    return platform::quitExitCode();
}

bool createProgramWindows(platform::InstanceHandle instance, int showCommand,
                          const BuildVariant& variant) {
    ProgramState& program = programState();
    program.variant = &variant;
    program.run.setArithmetic(variant.arithmetic);
    program.instance = instance;

    platform::WindowClass mainClass;
    mainClass.style = platform::csHRedraw | platform::csVRedraw;
    mainClass.procedure = mainWindowProc;
    mainClass.instance = instance;
    mainClass.iconName = resourceName::programIcon;
    mainClass.cursor = platform::loadCursor(platform::StandardCursor::Arrow);
    mainClass.background = platform::getStockObject(platform::StockObject::WhiteBrush);
    mainClass.menuName = resourceName::mainMenu;
    mainClass.className = mainWindowClassName;
    if (!platform::registerClass(mainClass)) {
        return false;
    }

    program.screenWidth = platform::getSystemMetrics(platform::SystemMetric::ScreenWidth);
    program.screenHeight = platform::getSystemMetrics(platform::SystemMetric::ScreenHeight);
    const platform::Rect initial = initialWindowRect(program.screenWidth, program.screenHeight);
    program.initialX = initial.left;
    program.initialY = initial.top;
    program.initialWidth = initial.right - initial.left;
    program.initialHeight = initial.bottom - initial.top;

    platform::WindowHandle window = platform::createWindow(
        0, mainWindowClassName, mainWindowTitle, platform::wsOverlappedWindow, program.initialX,
        program.initialY, program.initialWidth, program.initialHeight, nullptr, 0, instance,
        nullptr);
    if (window == nullptr) {
        return false;
    }
    program.mainWindow = window;
    platform::showWindow(window, showCommand);
    platform::updateWindow(window);

    program.toolBarHeight = platform::getSystemMetrics(platform::SystemMetric::CaptionButtonHeight) +
                            3 * platform::getSystemMetrics(platform::SystemMetric::FrameHeight) -
                            platform::getSystemMetrics(platform::SystemMetric::BorderHeight);
    program.toolBarWidth = program.screenWidth;

    platform::WindowClass barClass;
    barClass.style = platform::csParentDc | platform::csHRedraw | platform::csVRedraw;
    barClass.procedure = toolBarProc;
    barClass.instance = instance;
    barClass.cursor = platform::loadCursor(platform::StandardCursor::Arrow);
    barClass.background = platform::getStockObject(platform::StockObject::WhiteBrush);
    barClass.className = toolBarClassName;
    if (platform::registerClass(barClass)) {
        program.toolBar = platform::createWindow(0, toolBarClassName, "",
                                                 platform::wsChild | platform::wsVisible, 0, 0, 0,
                                                 0, window, toolBarChildId, instance,
                                                 nullptr);
        if (program.toolBar != nullptr) {
            platform::setWindowPos(program.toolBar, nullptr, 0, 0, program.toolBarWidth,
                                   program.toolBarHeight,
                                   platform::swpNoActivate | platform::swpNoZOrder |
                                       platform::swpNoMove);
            platform::showWindow(program.toolBar, platform::swShow);
            platform::updateWindow(program.toolBar);
        }
    }

    program.printDialogRecord = platform::PrintDialogRecord{};
    program.printDialogRecord.structSize = variant.printDialogRecordSize;
    program.printDialogRecord.owner = window;
    program.printDialogRecord.flags = platform::pdShowHelp | platform::pdReturnDc |
                                      platform::pdNoPageNums | platform::pdNoSelection;
    return true;
}

std::intptr_t mainWindowProc(platform::WindowHandle window, const platform::Message& message) {
    ProgramState& program = programState();
    switch (message.id) {
    case platform::msgCreate:
        return createMainWindow(window);
    case platform::msgDestroy:
        cleanUpAndQuit(window);
        return 0;
    case platform::msgMove:
        redrawOnMove(window, program.window);
        return 0;
    case platform::msgSize:
        resizeMainWindow(window);
        return 0;
    case platform::msgPaint:
        paintMainWindow(window, program.window, program.toolBar);
        return 0;
    case platform::msgSetCursor:
        platform::defWindowProc(window, message);
        showToolBarHint(window);
        return 0;
    case platform::msgCommand:
        if (CommandHandler handler = commandHandler(static_cast<int>(platform::loWord(message.wParam)))) {
            handler(window);
        }
        return 0;
    case platform::msgInitMenu:
        updateMenuItems(window);
        return 0;
    case platform::msgMenuSelect:
        program.window.skipNextPaint = true;
        return 0;
    default:
        return platform::defWindowProc(window, message);
    }
}

void resizeMainWindow(platform::WindowHandle window) {
    ProgramState& program = programState();
    WindowState& state = program.window;
    refreshClientSize(window, state);
    if (state.hasSimulationPicture && state.skipNextPaint) {
        restorePicture(state);
        state.skipNextPaint = false;
    }
    if (platform::isIconic(window) || program.toolBar == nullptr) {
        return;
    }
    platform::Rect bar;
    platform::getWindowRect(program.toolBar, bar);
    program.toolBarHeight = bar.bottom - bar.top;
    const int border = platform::getSystemMetrics(platform::SystemMetric::BorderWidth);
    platform::DeferHandle batch = platform::beginDeferWindowPos(1);
    batch = platform::deferWindowPos(batch, program.toolBar, nullptr, 0, 0,
                                     state.clientWidth + 2 * border, program.toolBarHeight,
                                     platform::swpNoActivate | platform::swpNoZOrder);
    platform::endDeferWindowPos(batch);
}

void updateMenuItems(platform::WindowHandle window) {
    const unsigned state = programState().window.hasSimulationPicture
                               ? platform::mfByCommand | platform::mfEnabled
                               : platform::mfByCommand | platform::mfGrayed;
    platform::MenuHandle menu = platform::getMenu(window);
    for (int id : {command::saveAs, command::print, command::copy}) {
        platform::enableMenuItem(menu, id, state);
    }
}

void cleanUpAndQuit(platform::WindowHandle window) {
    ProgramState& program = programState();
    releaseShownPicture(window, program.window);
    if (program.screenSaverWasActive) {
        platform::setScreenSaverActive(true, program.variant->notifyScreenSaverChange);
        program.screenSaverWasActive = false;
    }
    platform::postQuitMessage(0);
}

}  // namespace zephos
