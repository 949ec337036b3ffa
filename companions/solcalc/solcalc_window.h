// The solid calculator's window: the formula and density typed, the results shown as they
// are typed, and the button that adds the result to data.blk.
#pragma once

#include "companions/solcalc/solid_compound.h"

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zephos {

class SolidCalculatorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SolidCalculatorWindow(QWidget* parent = nullptr);

    // For the tests: fills the fields as a user would type.
    void setInput(const QString& formula, const QString& density, const QString& name);
    QString resultText() const;   // the results block as shown
    void addToSpecimenFile();     // the button

private:
    void recalculate();

    QLineEdit* formula_;
    QLineEdit* density_;
    QLineEdit* name_;
    QLabel* problem_;
    QLabel* results_;
    QTableWidget* fractions_;
    QPushButton* add_;
    SolidCompound compound_;
    std::optional<double> densityGPerCc_;
    QString anText_, awText_, tdText_;
};

}  // namespace zephos
