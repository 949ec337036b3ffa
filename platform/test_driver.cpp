// The test driver: queues of dialog scripts and of answers for message boxes, save-file and
// print dialogs, the records of what was shown, and the scripted user's actions on a dialog's
// real widgets. Every scripted step runs as a queued call inside the modal loop it belongs to.
#include "platform/test_driver.h"

#include "platform/dialog_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <map>

namespace platform::testing {

namespace {

bool sameName(const std::string& a, const char* b) {
    return b && QString::compare(QString::fromLatin1(a.c_str()), QLatin1String(b), Qt::CaseInsensitive) == 0;
}

MessageBoxIcon iconOf(unsigned flags) {
    switch (flags & 0x00F0u) {
    case mbIconHand: return MessageBoxIcon::Stop;
    case mbIconQuestion: return MessageBoxIcon::Question;
    case mbIconWarning: return MessageBoxIcon::Warning;
    case mbIconInformation: return MessageBoxIcon::Information;
    default: return MessageBoxIcon::None;
    }
}

MessageBoxButtons buttonsOf(unsigned flags) {
    switch (flags & 0x000Fu) {
    case mbOkCancel: return MessageBoxButtons::OkCancel;
    case mbYesNo: return MessageBoxButtons::YesNo;
    default: return MessageBoxButtons::Ok;
    }
}

bool boxHas(MessageBoxButtons buttons, int answer) {
    switch (buttons) {
    case MessageBoxButtons::Ok: return answer == idOk;
    case MessageBoxButtons::OkCancel: return answer == idOk || answer == idCancel;
    case MessageBoxButtons::YesNo: return answer == idYes || answer == idNo;
    }
    return false;
}

int qtKeyOf(char c) {
    if (c >= '0' && c <= '9') return Qt::Key_0 + (c - '0');
    if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c - 'A');
    switch (c) {
    case ' ': return Qt::Key_Space;
    case '.': return Qt::Key_Period;
    case ',': return Qt::Key_Comma;
    case '-': return Qt::Key_Minus;
    case '+': return Qt::Key_Plus;
    default: return Qt::Key_unknown;
    }
}

std::vector<std::string> splitFilter(const char* filter) {
    std::vector<std::string> parts;
    if (!filter) return parts;
    for (const char* p = filter; *p; p += std::char_traits<char>::length(p) + 1) parts.emplace_back(p);
    return parts;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
struct TestDriver::Hooks : DialogDriverHooks {
    explicit Hooks(TestDriver& driver) : owner(driver) {}
    TestDriver& owner;

    bool failDialog(const char* templateName) override {
        bool fail = false;
        if (owner.failNext_ > 0) {
            --owner.failNext_;
            fail = true;
        } else {
            auto& names = owner.failNames_;
            auto it = std::find_if(names.begin(), names.end(),
                                   [&](const std::string& n) { return sameName(n, templateName); });
            if (it != names.end()) {
                names.erase(it);
                fail = true;
            }
        }
        if (fail) {
            DialogRecord record;
            record.templateName = templateName ? templateName : "";
            record.failed = true;
            record.result = -1;
            owner.dialogs_.push_back(record);
            owner.history_.push_back("dialog " + record.templateName);
        }
        return fail;
    }

    void dialogCreated(TemplateDialog& dialog) override {
        DialogRecord record;
        record.templateName = dialog.dialogTemplate().name ? dialog.dialogTemplate().name : "";
        record.caption = dialog.dialogTemplate().caption ? dialog.dialogTemplate().caption : "";
        open[&dialog] = owner.dialogs_.size();
        owner.dialogs_.push_back(record);
        owner.history_.push_back("dialog " + record.templateName);
    }

    std::size_t recordIndex(TemplateDialog& dialog) const {
        auto it = open.find(&dialog);
        return it != open.end() ? it->second : owner.dialogs_.size();
    }

    void dialogShown(TemplateDialog& dialog) override {
        const std::size_t index = recordIndex(dialog);
        if (index < owner.dialogs_.size()) owner.dialogs_[index].shown = true;
        DialogScriptFunction script;
        auto& queue = owner.scripts_;
        auto it = std::find_if(queue.begin(), queue.end(), [&](const ScriptEntry& e) {
            return e.templateName.empty() || sameName(e.templateName, dialog.dialogTemplate().name);
        });
        if (it != queue.end()) {
            script = std::move(it->script);
            queue.erase(it);
        } else {
            for (const ScriptEntry& standing : owner.standingScripts_) {
                if (sameName(standing.templateName, dialog.dialogTemplate().name)) script = standing.script;
            }
        }
        runWhenIdle(QPointer<TemplateDialog>(&dialog), &owner, index, std::move(script));
    }

    // The script runs from the dialog's own modal loop. A nested event pump inside a procedure
    // call (the present pump of a paint drained as the loop starts) can fire the timer while
    // the layer is busy and swallows input; the script then waits for the loop's next turn.
    static void runWhenIdle(QPointer<TemplateDialog> guard, TestDriver* driver, std::size_t index,
                            DialogScriptFunction script) {
        if (!guard) return;
        TemplateDialog* dialog = guard.data();
        QTimer::singleShot(0, dialog, [guard, driver, index, script = std::move(script)]() mutable {
            if (!guard || guard->ended()) return;
            if (isBusy()) {
                runWhenIdle(guard, driver, index, std::move(script));
                return;
            }
            if (script) {
                if (index < driver->dialogs_.size()) driver->dialogs_[index].scripted = true;
                DialogScript user(guard.data());
                script(user);
            }
            if (guard && !guard->ended()) {
                if (index < driver->dialogs_.size()) driver->dialogs_[index].closedByDriver = true;
                guard->close();
                // A procedure that ignores its close box would hold the test for ever.
                if (guard && !guard->ended()) guard->end(-1);
            }
        });
    }

    void dialogEnded(TemplateDialog& dialog) override {
        const std::size_t index = recordIndex(dialog);
        if (index < owner.dialogs_.size()) owner.dialogs_[index].result = dialog.result();
        open.erase(&dialog);
    }

    int answerMessageBox(const MessageBoxRequest& request) override {
        MessageBoxRecord record;
        record.text = request.text;
        record.caption = request.caption;
        record.flags = request.flags;
        record.icon = iconOf(request.flags);
        record.buttons = buttonsOf(request.flags);
        record.owner = request.owner;
        record.systemModal = (request.flags & mbSystemModal) != 0;
        int answer = 0;
        if (!owner.answers_.empty()) {
            answer = owner.answers_.front();
            owner.answers_.pop_front();
        }
        if (!boxHas(record.buttons, answer)) {
            switch (record.buttons) {
            case MessageBoxButtons::Ok: answer = owner.defaultOk_; break;
            case MessageBoxButtons::OkCancel: answer = owner.defaultOkCancel_; break;
            case MessageBoxButtons::YesNo: answer = owner.defaultYesNo_; break;
            }
        }
        record.answer = answer;
        owner.messageBoxes_.push_back(record);
        owner.history_.push_back("box " + record.caption + ": " + record.text);
        if (owner.messageBoxObserver_) owner.messageBoxObserver_(owner.messageBoxes_.back());
        return answer;
    }

    SaveFileAnswer answerSaveFile(const SaveFileRequest& request) override {
        SaveFileRecord record;
        record.structSize = request.structSize;
        record.owner = request.owner;
        record.title = request.title ? request.title : "";
        record.filter = splitFilter(request.filter);
        record.initialName = request.file ? request.file : "";
        record.defaultExtension = request.defaultExtension ? request.defaultExtension : "";
        record.flags = request.flags;
        owner.saveFiles_.push_back(record);
        owner.history_.push_back("save " + record.title);
        SaveFileAnswer answer;
        if (!owner.saveAnswers_.empty()) {
            const SaveEntry entry = owner.saveAnswers_.front();
            owner.saveAnswers_.pop_front();
            answer.path = entry.path;
            answer.errorCode = entry.errorCode;
            answer.kind = entry.kind == SaveEntry::Kind::Path   ? SaveFileAnswer::Kind::Path
                          : entry.kind == SaveEntry::Kind::Fail ? SaveFileAnswer::Kind::Fail
                                                                : SaveFileAnswer::Kind::Cancel;
        }
        return answer;
    }

    PrintAnswer answerPrint(const PrintDialogRecord& record, bool setup) override {
        PrintDialogShown shown;
        shown.setup = setup;
        shown.owner = record.owner;
        shown.flags = record.flags;
        PrintAnswer answer;
        if (!owner.printAnswers_.empty()) {
            const PrintEntry entry = owner.printAnswers_.front();
            owner.printAnswers_.pop_front();
            answer.confirmed = entry.kind != PrintEntry::Kind::Cancel;
            answer.toPdf = entry.kind == PrintEntry::Kind::Pdf;
            answer.pdfPath = entry.path;
            answer.paperWidthMm = entry.paper.widthMm;
            answer.paperHeightMm = entry.paper.heightMm;
            answer.marginMm = entry.paper.marginMm;
            answer.dotsPerInch = entry.paper.dotsPerInch;
        }
        shown.confirmed = answer.confirmed;
        shown.outputFile = answer.toPdf ? answer.pdfPath : std::string();
        owner.prints_.push_back(shown);
        owner.history_.push_back(setup ? "print setup" : "print");
        return answer;
    }

    std::map<TemplateDialog*, std::size_t> open;
};

TestDriver::TestDriver() : hooks_(std::make_unique<Hooks>(*this)) { setDialogDriver(hooks_.get()); }

TestDriver::~TestDriver() {
    if (dialogDriver() == hooks_.get()) setDialogDriver(nullptr);
}

void TestDriver::onDialog(std::string templateName, DialogScriptFunction script) {
    scripts_.push_back({std::move(templateName), std::move(script)});
}
void TestDriver::onNextDialog(DialogScriptFunction script) { scripts_.push_back({std::string(), std::move(script)}); }
void TestDriver::onEveryDialog(std::string templateName, DialogScriptFunction script) {
    standingScripts_.push_back({std::move(templateName), std::move(script)});
}
void TestDriver::clearRecords() {
    dialogs_.clear();
    messageBoxes_.clear();
    saveFiles_.clear();
    prints_.clear();
    history_.clear();
}

void TestDriver::failNextDialog() { ++failNext_; }
void TestDriver::failDialog(std::string templateName) { failNames_.push_back(std::move(templateName)); }

void TestDriver::answerMessageBoxes(std::vector<int> answers) {
    for (int a : answers) answers_.push_back(a);
}

void TestDriver::setDefaultAnswer(MessageBoxButtons buttons, int answer) {
    switch (buttons) {
    case MessageBoxButtons::Ok: defaultOk_ = answer; break;
    case MessageBoxButtons::OkCancel: defaultOkCancel_ = answer; break;
    case MessageBoxButtons::YesNo: defaultYesNo_ = answer; break;
    }
}

void TestDriver::whileMessageBoxShown(std::function<void(const MessageBoxRecord&)> observer) {
    messageBoxObserver_ = std::move(observer);
}

void TestDriver::answerSaveFile(std::string path) { saveAnswers_.push_back({SaveEntry::Kind::Path, std::move(path), 0}); }
void TestDriver::cancelSaveFile() { saveAnswers_.push_back({SaveEntry::Kind::Cancel, {}, 0}); }
void TestDriver::failSaveFile(unsigned errorCode) { saveAnswers_.push_back({SaveEntry::Kind::Fail, {}, errorCode}); }

void TestDriver::printToPdf(std::string path, PdfPaper paper) {
    printAnswers_.push_back({PrintEntry::Kind::Pdf, std::move(path), paper});
}
void TestDriver::confirmPrint() { printAnswers_.push_back({PrintEntry::Kind::Confirm, {}, {}}); }
void TestDriver::cancelPrint() { printAnswers_.push_back({PrintEntry::Kind::Cancel, {}, {}}); }

// ---------------------------------------------------------------------------------------------
DialogScript::DialogScript(TemplateDialog* dialog)
    : dialog_(dialog), alive_(dialog),
      name_(dialog && dialog->dialogTemplate().name ? dialog->dialogTemplate().name : "") {}

TemplateDialog* DialogScript::live() const { return alive_ ? dialog_ : nullptr; }

DialogHandle DialogScript::handle() const { return live() ? live()->handle() : nullptr; }
bool DialogScript::isOpen() const { return live() && !live()->ended(); }
std::string DialogScript::caption() const { return live() ? bytesFromText(live()->windowTitle()) : std::string(); }

QWidget* DialogScript::widget(int id) const {
    if (!live()) return nullptr;
    TemplateDialog::Control* c = live()->control(id);
    return c ? c->widget : nullptr;
}

bool DialogScript::exists(int id) const { return widget(id) != nullptr; }

std::string DialogScript::text(int id) const {
    QWidget* w = widget(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return bytesFromText(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return bytesFromText(combo->currentText());
    if (auto* label = qobject_cast<QLabel*>(w)) return bytesFromText(label->text());
    if (auto* box = qobject_cast<QGroupBox*>(w)) return bytesFromText(box->title());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return bytesFromText(button->text());
    return std::string();
}

std::vector<ControlShown> DialogScript::controls() const {
    std::vector<ControlShown> shown;
    if (!live()) return shown;
    for (TemplateDialog::Control& c : live()->controls()) {
        ControlShown control;
        control.kind = c.entry->kind;
        control.id = c.entry->id;
        QWidget* w = c.widget;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            control.text = bytesFromText(label->text());
            control.centred = (label->alignment() & Qt::AlignHCenter) != 0;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            control.text = bytesFromText(button->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            control.text = bytesFromText(box->title());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            control.text = bytesFromText(edit->text());
        }
        if (auto* push = qobject_cast<QPushButton*>(w)) control.defaultButton = push->isDefault();
        const QRect g = w->geometry();
        control.pixels = Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        control.tabStop = (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled();
        shown.push_back(control);
    }
    return shown;
}

int DialogScript::unitsToPixelsX(int x) const { return live() ? live()->unitsToPixelsX(x) : 0; }
int DialogScript::unitsToPixelsY(int y) const { return live() ? live()->unitsToPixelsY(y) : 0; }

bool DialogScript::isChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(widget(id));
    return button && button->isChecked();
}

bool DialogScript::isEnabled(int id) const {
    QWidget* w = widget(id);
    return w && w->isEnabled();
}

std::string DialogScript::selectedText(int id) const {
    QWidget* w = widget(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit ? bytesFromText(edit->selectedText()) : std::string();
}

int DialogScript::focusedId() const {
    if (!live()) return 0;
    TemplateDialog::Control* c = live()->focusedControl();
    return c ? c->entry->id : 0;
}

std::vector<std::string> DialogScript::comboItems(int id) const {
    std::vector<std::string> items;
    if (auto* combo = qobject_cast<QComboBox*>(widget(id))) {
        for (int i = 0; i < combo->count(); ++i) items.push_back(bytesFromText(combo->itemText(i)));
    }
    return items;
}

int DialogScript::scrollPosition(int id) const {
    auto* bar = qobject_cast<QScrollBar*>(widget(id));
    return bar ? bar->value() : 0;
}

int DialogScript::limit(int id) const {
    QWidget* w = widget(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit ? edit->maxLength() : 0;
}

void DialogScript::focus(int id) {
    if (!isOpen()) return;
    TemplateDialog::Control* c = live()->control(id);
    if (!c || !c->widget->isEnabled() || c->widget->focusPolicy() == Qt::NoFocus) return;
    live()->moveFocus(c);
}

void DialogScript::pressTab() {
    if (!isOpen()) return;
    auto& controls = live()->controls();
    if (controls.empty()) return;
    TemplateDialog::Control* current = live()->focusedControl();
    std::size_t start = current ? static_cast<std::size_t>(current - controls.data()) : controls.size() - 1;
    for (std::size_t step = 1; step <= controls.size(); ++step) {
        TemplateDialog::Control& next = controls[(start + step) % controls.size()];
        if ((next.entry->style & Style::TabStop) && next.widget->isEnabled() &&
            next.widget->focusPolicy() != Qt::NoFocus) {
            live()->moveFocus(&next);
            return;
        }
    }
}

void DialogScript::key(int qtKey, const std::string& text, QWidget* target) {
    if (!isOpen() || !target) return;
    const QString keyText = QString::fromLatin1(text.c_str());
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, keyText);
    QApplication::sendEvent(target, &press);
    if (!isOpen()) return;
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, keyText);
    QApplication::sendEvent(target, &release);
}

namespace {
QWidget* keyTarget(QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return w;
}
}  // namespace

void DialogScript::typeKeys(std::string_view text) {
    for (char c : text) {
        if (!isOpen()) return;
        TemplateDialog::Control* focused = live()->focusedControl();
        key(qtKeyOf(c), std::string(1, c), keyTarget(focused ? focused->widget : live()));
    }
}

namespace {
// The caret at the end of the field, nothing selected: what is typed is added to the text.
void caretToEnd(QWidget* target) {
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->deselect();
        edit->end(false);
    }
}
}  // namespace

void DialogScript::typeText(int id, std::string_view text) {
    focus(id);
    if (!isOpen() || focusedId() != id) return;
    caretToEnd(keyTarget(widget(id)));
    typeKeys(text);
}

void DialogScript::backspace(int id, int count) {
    focus(id);
    QWidget* target = keyTarget(widget(id));
    caretToEnd(target);
    for (int i = 0; i < count && isOpen(); ++i) key(Qt::Key_Backspace, std::string(), target);
}

void DialogScript::paste(int id, std::string_view text) {
    focus(id);
    if (!isOpen() || focusedId() != id) return;
    auto* edit = qobject_cast<QLineEdit*>(keyTarget(widget(id)));
    if (!edit) return;
    caretToEnd(edit);
    edit->insert(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

void DialogScript::clearText(int id) {
    focus(id);
    if (!isOpen()) return;
    auto* edit = qobject_cast<QLineEdit*>(keyTarget(widget(id)));
    if (!edit || edit->text().isEmpty()) return;
    edit->selectAll();
    key(Qt::Key_Delete, std::string(), edit);
}

void DialogScript::selectAll(int id) {
    focus(id);
    if (!isOpen()) return;
    if (auto* edit = qobject_cast<QLineEdit*>(keyTarget(widget(id)))) edit->selectAll();
}

void DialogScript::click(int id) {
    if (!isOpen()) return;
    TemplateDialog::Control* c = live()->control(id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
    if (!button || !button->isEnabled()) return;
    if (button->focusPolicy() & Qt::ClickFocus) live()->moveFocus(c);   // the press takes the focus
    if (isOpen()) button->click();
}

void DialogScript::pressEnter() {
    if (!isOpen()) return;
    TemplateDialog::Control* focused = live()->focusedControl();
    key(Qt::Key_Return, "\r", keyTarget(focused ? focused->widget : live()));
}

void DialogScript::pressEscape() {
    if (!isOpen()) return;
    TemplateDialog::Control* focused = live()->focusedControl();
    key(Qt::Key_Escape, "\x1b", keyTarget(focused ? focused->widget : live()));
}

void DialogScript::pressArrow(Arrow arrow) {
    if (!isOpen()) return;
    static constexpr int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    TemplateDialog::Control* focused = live()->focusedControl();
    key(keys[static_cast<int>(arrow)], "", keyTarget(focused ? focused->widget : live()));
}

void DialogScript::closeBox() {
    if (isOpen()) live()->close();
}

void DialogScript::scroll(int id, unsigned code) {
    if (!isOpen()) return;
    auto* bar = qobject_cast<QScrollBar*>(widget(id));
    if (!bar) return;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (code) {
    case sbLineLeft: action = QAbstractSlider::SliderSingleStepSub; break;
    case sbLineRight: action = QAbstractSlider::SliderSingleStepAdd; break;
    case sbPageLeft: action = QAbstractSlider::SliderPageStepSub; break;
    case sbPageRight: action = QAbstractSlider::SliderPageStepAdd; break;
    case sbLeft: action = QAbstractSlider::SliderToMinimum; break;
    case sbRight: action = QAbstractSlider::SliderToMaximum; break;
    default: return;
    }
    bar->triggerAction(action);
}

void DialogScript::dragThumb(int id, int position) {
    if (!isOpen()) return;
    auto* bar = qobject_cast<QScrollBar*>(widget(id));
    if (!bar) return;
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    if (isOpen()) bar->setSliderDown(false);
}

void DialogScript::chooseComboItem(int id, int index) {
    if (!isOpen()) return;
    auto* combo = qobject_cast<QComboBox*>(widget(id));
    if (!combo || index < 0 || index >= combo->count()) return;
    focus(id);
    if (!isOpen()) return;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void DialogScript::idle() {
    if (isOpen()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace platform::testing
