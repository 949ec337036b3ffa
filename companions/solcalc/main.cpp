// The solid calculator, started from the Tools menu as solcalc32.exe or solcalc16.exe in the
// working folder, where it reads aw_data and rewrites data.blk.
#include "companions/common/companion.h"
#include "companions/solcalc/solcalc_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zephos::companion::setUpApplication(app, {"Solid Calculator", ""});
    zephos::SolidCalculatorWindow window;
    window.show();
    return app.exec();
}
