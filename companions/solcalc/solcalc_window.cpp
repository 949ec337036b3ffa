// The calculator's widgets and the add-to-data.blk dialogue: every refusal and every file
// outcome is said in a box, and a record is only replaced after the user said yes.
#include "companions/solcalc/solcalc_window.h"

#include "companions/common/companion.h"
#include "companions/solcalc/specimen_addition.h"
#include "engine/parameter_fields.h"
#include "input/element_records.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zephos {

SolidCalculatorWindow::SolidCalculatorWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Solid Calculator"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* form = new QFormLayout;
    formula_ = new QLineEdit(central);
    formula_->setPlaceholderText(tr("SiO2, Al2O3, C5H8O2, Ca(OH)2 or Si:0.5 Ge:0.5"));
    formula_->setMaxLength(static_cast<int>(formulaLengthLimit));
    density_ = new QLineEdit(central);
    density_->setPlaceholderText(tr("above 0 and below 23"));
    density_->setMaxLength(32);
    form->addRow(tr("For&mula or element:fraction:"), formula_);
    form->addRow(tr("&Density (g/cc):"), density_);
    layout->addLayout(form);

    problem_ = new QLabel(central);
    problem_->setStyleSheet(QStringLiteral("color: #a00000"));
    problem_->setWordWrap(true);
    layout->addWidget(problem_);
    results_ = new QLabel(central);
    results_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(results_);

    fractions_ = new QTableWidget(0, 5, central);
    fractions_->setHorizontalHeaderLabels(
        {tr("Element"), tr("Z"), tr("Atomic weight"), tr("Atom fraction"), tr("Mass fraction")});
    fractions_->verticalHeader()->hide();
    fractions_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fractions_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(fractions_, 1);

    auto* addForm = new QFormLayout;
    name_ = new QLineEdit(central);
    name_->setMaxLength(specimenNameLength);
    addForm->addRow(tr("Specimen &name:"), name_);
    layout->addLayout(addForm);
    add_ = new QPushButton(tr("&Add to DATA.BLK"), central);
    layout->addWidget(add_);
    setCentralWidget(central);

    companion::addStandardMenus(
        *this, {"Solid Calculator",
                "Effective atomic number and weight of a compound, averaged over the atoms of "
                "its formula as DATA.BLK keeps them, with its atomic density and mass "
                "fractions; the result can be added to DATA.BLK as a named specimen."});

    connect(formula_, &QLineEdit::textChanged, this, &SolidCalculatorWindow::recalculate);
    connect(density_, &QLineEdit::textChanged, this, &SolidCalculatorWindow::recalculate);
    connect(name_, &QLineEdit::textChanged, this, &SolidCalculatorWindow::recalculate);
    connect(add_, &QPushButton::clicked, this, &SolidCalculatorWindow::addToSpecimenFile);
    resize(560, 460);
    recalculate();
}

void SolidCalculatorWindow::setInput(const QString& formula, const QString& density,
                                     const QString& name) {
    formula_->setText(formula);
    density_->setText(density);
    name_->setText(name);
}

QString SolidCalculatorWindow::resultText() const { return results_->text(); }

void SolidCalculatorWindow::recalculate() {
    compound_ = {};
    densityGPerCc_.reset();
    anText_.clear();
    awText_.clear();
    tdText_.clear();
    fractions_->setRowCount(0);
    QStringList problems;
    const QByteArray typed = formula_->text().toUtf8();
    if (!typed.trimmed().isEmpty()) {
        const FormulaReading reading = readFormula(std::string_view(typed.data(), typed.size()));
        if (!reading.ok) {
            problems << (reading.errorAt > 0
                             ? tr("Formula, at character %1: %2.")
                                   .arg(reading.errorAt)
                                   .arg(QString::fromStdString(reading.error))
                             : tr("Formula: %1.").arg(QString::fromStdString(reading.error)));
        } else {
            compound_ = computeCompound(reading.elements, atomicWeightsFromFile(atomicWeightFile));
            if (!compound_.ok) {
                problems << tr("Formula: %1.").arg(QString::fromStdString(compound_.error));
            }
        }
    }
    if (!density_->text().trimmed().isEmpty()) {
        densityGPerCc_ = readDensityText(density_->text().toStdString());
        if (!densityGPerCc_ || !densityRule.accepts(*densityGPerCc_)) {
            densityGPerCc_.reset();
            problems << tr("The density is a number above 0 and below 23 (g/cc).");
        }
    }

    QString text;
    if (compound_.ok) {
        anText_ = QString::fromStdString(specimenValueText(compound_.effectiveZ).value_or(""));
        awText_ = QString::fromStdString(specimenValueText(compound_.effectiveA).value_or(""));
        text += tr("Effective atomic number (AN): %1\n").arg(anText_);
        text += tr("Effective atomic weight (AW): %1\n").arg(awText_);
        for (const CompoundComponent& c : compound_.components) {
            const int row = fractions_->rowCount();
            fractions_->insertRow(row);
            const auto cell = [&](int column, const QString& value) {
                fractions_->setItem(row, column, new QTableWidgetItem(value));
            };
            cell(0, QString::fromUtf8(elementSymbol(c.atomicNumber).data(),
                                      static_cast<int>(elementSymbol(c.atomicNumber).size())));
            cell(1, QString::number(c.atomicNumber));
            cell(2, QString::number(c.atomicWeight, 'g', 6));
            cell(3, QString::number(c.atomFraction, 'f', 5));
            cell(4, QString::number(c.massFraction, 'f', 5));
        }
    }
    if (compound_.ok && densityGPerCc_) {
        tdText_ = QString::fromStdString(specimenValueText(*densityGPerCc_).value_or(""));
        text += tr("Atomic density: %1 atoms/cm\u00b3")
                    .arg(QString::number(atomsPerCubicCm(*densityGPerCc_, compound_.effectiveA),
                                         'e', 4));
    }
    results_->setText(text);
    const QByteArray name = name_->text().toUtf8();
    if (!name.isEmpty()) {
        if (auto why = specimenNameProblem(std::string_view(name.data(), name.size()))) {
            problems << QString::fromStdString(*why);
        }
    }
    problem_->setText(problems.join(QLatin1Char('\n')));
    add_->setEnabled(compound_.ok && densityGPerCc_ && !tdText_.isEmpty() && !name.isEmpty() &&
                     !specimenNameProblem(std::string_view(name.data(), name.size())));
}

void SolidCalculatorWindow::addToSpecimenFile() {
    recalculate();
    if (!add_->isEnabled()) {
        companion::showProblem(this, tr("Type a formula, a density and a specimen name first."));
        return;
    }
    const std::string name = name_->text().toStdString();
    SpecimenAddition addition;
    const SpecimenFileStatus opened = addition.open();
    if (opened != SpecimenFileStatus::ok) {
        companion::showProblem(this, QString::fromStdString(specimenOpenProblem(opened)));
        return;
    }
    const AdditionPlan plan = addition.plan(name);
    if (!plan.cut) {
        companion::showProblem(this, QString::fromStdString(plan.problem) +
                                         tr("\nNothing was written."));
        return;
    }
    const QString quoted = QStringLiteral("\"%1\"").arg(name_->text());
    if (plan.nameTaken) {
        const auto answer = QMessageBox::question(
            this, tr("Solid Calculator"),
            tr("DATA.BLK already holds a specimen named %1.\nReplace it with AN=%2, AW=%3, "
               "TD=%4?")
                .arg(quoted, anText_, awText_, tdText_),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    } else if (!plan.foundFirst.empty()) {
        const auto answer = QMessageBox::question(
            this, tr("Solid Calculator"),
            tr("The Specimen command finds \"%1\" when %2 is chosen, since that name holds it "
               "and comes first: the new specimen could not be chosen there.\nAdd it "
               "anyway?")
                .arg(QString::fromStdString(plan.foundFirst), quoted),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    const SpecimenRewriteResult result = addition.write(
        plan, {name, anText_.toStdString(), awText_.toStdString(), tdText_.toStdString()});
    const std::string report = specimenRewriteReport(result);
    if (result.status != SpecimenFileStatus::ok) {
        companion::showProblem(this, QString::fromStdString(report));
        return;
    }
    QString said = plan.nameTaken ? tr("The specimen %1 in DATA.BLK was replaced.").arg(quoted)
                                  : tr("The specimen %1 was added to DATA.BLK.").arg(quoted);
    if (!report.empty()) said += QLatin1Char('\n') + QString::fromStdString(report);
    QMessageBox::information(this, tr("Solid Calculator"), said);
}

}  // namespace zephos
