// What the three Tools programs share: the application set up the same way, the Help menu
// with its About box, and the message boxes every bad input ends in.
#pragma once

#include <QMainWindow>
#include <QString>

class QApplication;

namespace zephos::companion {

// The program's name, shown in the About box and the title (e.g. "Solid Calculator"), and
// the sentence that says what it does.
struct CompanionInfo {
    const char* title;
    const char* summary;
};

// Names the application for Qt (the window class and the settings follow the name the
// program was started by, so solcalc32.exe and solcalc16.exe stay apart).
void setUpApplication(QApplication& app, const CompanionInfo& info);

// The menu bar's Help > About, and File > Exit before it for a program without a File menu
// of its own.
void addHelpMenu(QMainWindow& window, const CompanionInfo& info);
void addStandardMenus(QMainWindow& window, const CompanionInfo& info);
void showAbout(QWidget* parent, const CompanionInfo& info);

// The About box's text, for the menu and for the tests.
QString aboutText(const CompanionInfo& info);

void showProblem(QWidget* parent, const QString& text);   // a warning box, OK only

}  // namespace zephos::companion
