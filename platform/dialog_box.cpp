// Modal dialogs built from templates: the Qt dialog and its controls in dialog units, the
// translation of Qt signals and focus changes into the dialog procedure's notifications, the
// keyboard focus and the modal run. The item operations on the controls (texts, numbers, radio
// buttons, combo boxes, scroll bars) are dialog_controls.cpp.
#include "platform/dialog_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

QString textFromBytes(const char* text) { return text ? QString::fromLatin1(text) : QString(); }

std::string bytesFromText(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

// Dialogs open right now, innermost last (getFocus answers from the innermost one).
std::vector<TemplateDialog*>& openDialogs() {
    static std::vector<TemplateDialog*> dialogs;
    return dialogs;
}

DialogDriverHooks*& driverSlot() {
    static DialogDriverHooks* hooks = nullptr;
    return hooks;
}

bool sameName(const char* a, const char* b) {
    if (!a || !b) return false;
    return QString::fromLatin1(a).compare(QString::fromLatin1(b), Qt::CaseInsensitive) == 0;
}

const DialogTemplate* findTemplate(InstanceHandle instance, const char* name) {
    if (!instance || !name || !instance->dialogs) return nullptr;
    for (std::size_t i = 0; i < instance->dialogCount; ++i) {
        const DialogTemplate* candidate = instance->dialogs[i];
        if (candidate && sameName(candidate->name, name)) return candidate;
    }
    return nullptr;
}

const ResourceFile* findFile(InstanceHandle instance, const char* name) {
    if (!instance || !name || !instance->files) return nullptr;
    for (std::size_t i = 0; i < instance->fileCount; ++i) {
        if (sameName(instance->files[i].name, name)) return &instance->files[i];
    }
    return nullptr;
}

bool isRadioButton(const TemplateDialog::Control& c) {
    return c.entry->kind == ControlKind::RadioButton || c.entry->kind == ControlKind::AutoRadioButton;
}

// A radio button that checks itself on a click only when it is automatic; a plain one waits
// for the procedure's checkRadioButton. An automatic one also clears the others of its group.
class DialogRadioButton : public QRadioButton {
public:
    DialogRadioButton(const QString& text, QWidget* parent, TemplateDialog* dialog, bool automatic)
        : QRadioButton(text, parent), dialog_(dialog), automatic_(automatic) {
        setAutoExclusive(false);
    }

protected:
    // The arrow keys go round the radio buttons of the group, never out of it, and the button
    // reached is clicked: the keyboard's way to choose in a radio group on every desktop.
    // Left and Up go back, Right and Down on; disabled and hidden buttons are passed over.
    void keyPressEvent(QKeyEvent* event) override {
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: step = 1; break;
        case Qt::Key_Left:
        case Qt::Key_Up: step = -1; break;
        default: QRadioButton::keyPressEvent(event); return;
        }
        event->accept();
        TemplateDialog::Control* self = dialog_->controlOfWidget(this);
        if (!self) return;
        std::vector<TemplateDialog::Control*> ring;
        std::size_t at = 0;
        for (TemplateDialog::Control& c : dialog_->controls()) {
            if (c.group != self->group || !isRadioButton(c)) continue;
            if (&c == self) {
                at = ring.size();
            } else if (!c.widget->isEnabled() || c.widget->isHidden()) {
                continue;
            }
            ring.push_back(&c);
        }
        const std::size_t n = ring.size();
        TemplateDialog::Control* next = ring[step > 0 ? (at + 1) % n : (at + n - 1) % n];
        if (next == self) return;
        QPointer<QAbstractButton> target = static_cast<QAbstractButton*>(next->widget);
        dialog_->moveFocus(next);
        // Unless the procedure, told of the focus, moved it on or ended the dialog.
        if (target && dialog_->focusedControl() == next) target->click();
    }

    void nextCheckState() override {
        if (!automatic_) return;
        TemplateDialog::Control* self = dialog_->controlOfWidget(this);
        if (!self) return;
        for (TemplateDialog::Control& other : dialog_->controls()) {
            if (&other == self || other.group != self->group) continue;
            if (auto* radio = qobject_cast<QRadioButton*>(other.widget)) radio->setChecked(false);
        }
        setChecked(true);
    }

private:
    TemplateDialog* dialog_;
    bool automatic_;
};

unsigned scrollCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return sbLineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return sbLineRight;
    case QAbstractSlider::SliderPageStepSub: return sbPageLeft;
    case QAbstractSlider::SliderPageStepAdd: return sbPageRight;
    case QAbstractSlider::SliderToMinimum: return sbLeft;
    case QAbstractSlider::SliderToMaximum: return sbRight;
    default: return sbThumbTrack;
    }
}

}  // namespace

DialogDriverHooks* dialogDriver() { return driverSlot(); }

void setDialogDriver(DialogDriverHooks* hooks) { driverSlot() = hooks; }

namespace {
class MinimiseUndo : public QObject {
public:
    explicit MinimiseUndo(QWidget* modal) : QObject(modal), modal_(modal) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == modal_ && event->type() == QEvent::WindowStateChange && modal_->isMinimized()) {
            QPointer<QWidget> modal(modal_);
            QTimer::singleShot(0, this, [modal] {
                if (!modal || !modal->isVisible()) return;
                for (QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget()) {
                    QWidget* frame = owner->window();
                    if (frame->isMinimized()) frame->showNormal();
                    owner = frame;
                }
                if (modal->isMinimized()) modal->showNormal();
                modal->raise();
                modal->activateWindow();
            });
        }
        return false;
    }

private:
    QWidget* modal_;
};
}  // namespace

void keepWithOwner(QWidget* modal, bool withCloseButton, bool staysOnTop) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (withCloseButton) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (staysOnTop) flags |= Qt::WindowStaysOnTopHint;
    modal->setWindowFlags(flags);
    modal->installEventFilter(new MinimiseUndo(modal));
}

ActivationKeeper::ActivationKeeper() : window_(QApplication::activeWindow()) {}

ActivationKeeper::~ActivationKeeper() {
    if (window_ && window_->isVisible() && QApplication::activeWindow() != window_) window_->activateWindow();
}

// ---------------------------------------------------------------------------------------------
TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, InstanceHandle instance,
                               QWidget* owner, WindowHandle ownerHandle, DialogProc procedure)
    : QDialog(owner), template_(dialogTemplate), procedure_(procedure) {
    keepWithOwner(this, true);
    setWindowTitle(textFromBytes(template_.caption));
    setObjectName(textFromBytes(template_.name));

    // The template's font ("Helv" 8) mapped to the desktop's face; its average character width
    // and height are the dialog base units (4 x-units a character, 8 y-units a line).
    FontSpec face;
    face.faceName = template_.font.face ? template_.font.face : "Helv";
    QFont font = fontFromSpec(face, nullptr);
    font.setPointSize(template_.font.pointSize > 0 ? template_.font.pointSize : 8);
    setFont(font);
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseWidth_ = std::max(1, (alphabet / 26 + 1) / 2);
    baseHeight_ = std::max(1, metrics.height());

    setFixedSize(unitsToPixelsX(template_.size.width), unitsToPixelsY(template_.size.height));

    // The template places the dialog from the owner's client origin.
    Window* ownerWindow = isLiveWindow(ownerHandle) ? ownerHandle : nullptr;
    Point origin;
    if (ownerWindow) {
        screenToClient(ownerWindow, origin);
        origin = {-origin.x, -origin.y};
    }
    move(origin.x + unitsToPixelsX(template_.position.x), origin.y + unitsToPixelsY(template_.position.y));

    handle_ = wrapWidget(this, ownerWindow, 0, "TemplateDialog");
    if (handle_) {
        handleSerial_ = handle_->serial;
        handle_->extra = this;
        handle_->title = template_.caption ? template_.caption : "";
        handle_->instance = instance;
    }
    buildControls(instance);
    openDialogs().push_back(this);
}

TemplateDialog::~TemplateDialog() {
    ended_ = true;
    if (loop_) loop_->exit(0);   // taken away with its owner while it runs
    auto& open = openDialogs();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (handleAlive()) {
        handle_->extra = nullptr;
        releaseWrappedWindow(handle_);
    }
    handle_ = nullptr;
}

bool TemplateDialog::handleAlive() const {
    return handle_ && isLiveWindow(handle_) && handle_->serial == handleSerial_;
}

void TemplateDialog::buildControls(InstanceHandle instance) {
    controls_.reserve(template_.controls.size());
    int group = 0;
    for (const DialogControl& entry : template_.controls) {
        if (entry.style & Style::Group) ++group;
        Control control;
        control.entry = &entry;
        control.group = group;
        controls_.push_back(control);
    }
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        Control& control = controls_[i];
        control.widget = makeControl(*control.entry, instance, control.group);
        control.handle = wrapWidget(control.widget, handle_, control.entry->id, nullptr);
        if (control.handle) control.handle->instance = instance;
    }
    // Group frames sit behind the controls they surround and take no clicks.
    for (Control& control : controls_) {
        if (control.entry->kind == ControlKind::GroupBox) control.widget->lower();
    }
}

QWidget* TemplateDialog::makeControl(const DialogControl& entry, InstanceHandle instance, int) {
    const QString text = textFromBytes(entry.text);
    const QRect geometry(unitsToPixelsX(entry.rect.x), unitsToPixelsY(entry.rect.y),
                         unitsToPixelsX(entry.rect.width), unitsToPixelsY(entry.rect.height));
    const bool tabStop = (entry.style & Style::TabStop) != 0;
    QWidget* widget = nullptr;

    switch (entry.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);   // "<=" in a label must not read as markup
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(((entry.style & Style::Centered) ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        widget = label;
        break;
    }
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, this);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        widget = box;
        break;
    }
    case ControlKind::Icon: {
        // An icon keeps its own size at the control's position.
        auto* label = new QLabel(this);
        label->setFocusPolicy(Qt::NoFocus);
        label->setGeometry(geometry);
        if (const ResourceFile* file = findFile(instance, entry.text)) {
            const QImage image = QImage::fromData(file->bytes, static_cast<int>(file->size), "BMP");
            if (!image.isNull()) {
                label->setPixmap(QPixmap::fromImage(image));
                label->setGeometry(QRect(geometry.topLeft(), image.size()));
            }
        }
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        edit->installEventFilter(this);
        const int id = entry.id;
        connect(edit, &QLineEdit::textChanged, this, [this, id] {
            if (quietDepth > 0) return;
            if (Control* c = control(id)) notifyCommand(*c, enChange);
        });
        widget = edit;
        break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(true);
        button->setDefault(entry.kind == ControlKind::DefPushButton);
        button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        button->installEventFilter(this);
        const int id = entry.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (Control* c = control(id)) notifyCommand(*c, bnClicked);
        });
        widget = button;
        break;
    }
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: {
        auto* radio = new DialogRadioButton(text, this, this,
                                            entry.kind == ControlKind::AutoRadioButton);
        radio->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        radio->installEventFilter(this);
        const int id = entry.id;
        connect(radio, &QAbstractButton::clicked, this, [this, id] {
            if (Control* c = control(id)) notifyCommand(*c, bnClicked);
        });
        widget = radio;
        break;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);          // the field shows what was typed, nothing more
        combo->setMaxVisibleItems(std::max(3, entry.rect.height / 10));
        combo->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
        const int id = entry.id;
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id] {
            if (quietDepth > 0) return;
            if (Control* c = control(id)) notifyCommand(*c, cbnEditChange);
        });
        connect(combo, &QComboBox::activated, this, [this, id] {
            if (quietDepth > 0) return;
            if (Control* c = control(id)) notifyCommand(*c, cbnSelChange);
        });
        // The template's height includes the dropped-down list; the field is one line high.
        combo->setGeometry(geometry.x(), geometry.y(), geometry.width(), combo->sizeHint().height());
        return combo;
    }
    case ControlKind::HScrollBar: {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setRange(0, 100);
        bar->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
        bar->installEventFilter(this);
        const int id = entry.id;
        // The bar does not move by itself: the procedure is told the code and sets the position.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, id, bar](int action) {
            if (action == QAbstractSlider::SliderNoAction) return;
            const unsigned code = scrollCode(action);
            const int thumb = bar->sliderPosition();
            if (code != sbThumbTrack) bar->setSliderPosition(bar->value());
            if (Control* c = control(id)) {
                send(msgHScroll, makeWParam(code, code == sbThumbTrack ? static_cast<unsigned>(thumb) : 0u),
                     reinterpret_cast<std::intptr_t>(c->handle));
            }
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, id, bar] {
            Control* c = control(id);
            if (!c) return;
            const auto lParam = reinterpret_cast<std::intptr_t>(c->handle);
            send(msgHScroll, makeWParam(sbThumbPosition, static_cast<unsigned>(bar->sliderPosition())),
                 lParam);
            send(msgHScroll, makeWParam(sbEndScroll, 0), lParam);
        });
        widget = bar;
        break;
    }
    }
    if (!widget) widget = new QWidget(this);
    if (entry.kind == ControlKind::Static) widget->setFocusPolicy(Qt::NoFocus);
    widget->setGeometry(geometry);
    return widget;
}

TemplateDialog::Control* TemplateDialog::control(int id) {
    for (Control& c : controls_) {
        if (c.entry->id == id && id != -1) return &c;
    }
    return nullptr;
}

TemplateDialog::Control* TemplateDialog::controlOfWidget(const QObject* object) {
    for (const QObject* o = object; o && o != this; o = o->parent()) {
        for (Control& c : controls_) {
            if (c.widget == o) return &c;
        }
    }
    return nullptr;
}

bool TemplateDialog::send(unsigned id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (ended_ || !procedure_) return false;
    if (!handleAlive()) {
        // The handle went with the owner's destruction: the dialog ends without its procedure.
        handle_ = nullptr;
        end(-1);
        return false;
    }
    Message message;
    message.window = handle_;
    message.id = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return procedure_(handle_, message);
}

void TemplateDialog::notifyCommand(const Control& c, unsigned code) {
    send(msgCommand, makeWParam(static_cast<unsigned>(c.entry->id), code),
         reinterpret_cast<std::intptr_t>(c.handle));
}

namespace {
void notifyFocus(TemplateDialog& dialog, const TemplateDialog::Control& c, bool gained) {
    switch (c.entry->kind) {
    case ControlKind::Edit: dialog.notifyCommand(c, gained ? enSetFocus : enKillFocus); break;
    case ControlKind::ComboBox: dialog.notifyCommand(c, gained ? cbnSetFocus : cbnKillFocus); break;
    default: break;
    }
}
}  // namespace

TemplateDialog::Control* TemplateDialog::focusedControl() {
    return hasFocusedControl_ ? control(focusedId_) : nullptr;
}

void TemplateDialog::moveFocus(Control* target) {
    Control* old = focusedControl();
    if (target != old) {
        hasFocusedControl_ = target != nullptr;
        focusedId_ = target ? target->entry->id : 0;
        if (old) notifyFocus(*this, *old, false);
        if (target && !ended_) notifyFocus(*this, *target, true);
    }
    // The notifications may have moved the focus on or ended the dialog.
    if (ended_) return;
    if (Control* now = focusedControl()) {
        if (now->widget && now->widget->focusPolicy() != Qt::NoFocus)
            now->widget->setFocus(Qt::OtherFocusReason);
    }
}

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        Control* c = controlOfWidget(watched);
        if (c && c != focusedControl()) {
            Control* old = focusedControl();
            hasFocusedControl_ = true;
            focusedId_ = c->entry->id;
            if (old) notifyFocus(*this, *old, false);
            if (!ended_) notifyFocus(*this, *c, true);
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Another window becoming active (a message box above the dialog) takes the focus only
        // for a while: the control keeps it in the dialog's view and is not told.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Control* c = controlOfWidget(watched);
            if (c && c == focusedControl()) {
                QWidget* next = QApplication::focusWidget();
                Control* successor = next ? controlOfWidget(next) : nullptr;
                if (successor != c) {
                    hasFocusedControl_ = false;
                    notifyFocus(*this, *c, false);
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

TemplateDialog::Control* TemplateDialog::firstTabStop() {
    for (Control& c : controls_) {
        if ((c.entry->style & Style::TabStop) && c.widget && c.widget->isEnabled() &&
            c.widget->focusPolicy() != Qt::NoFocus)
            return &c;
    }
    return nullptr;
}

TemplateDialog::Control* TemplateDialog::defaultButton() {
    for (Control& c : controls_) {
        if (c.entry->kind == ControlKind::DefPushButton) return &c;
    }
    return nullptr;
}

void TemplateDialog::setControlText(Control& c, const QString& text) {
    switch (c.entry->kind) {
    case ControlKind::Edit: {
        auto* edit = static_cast<QLineEdit*>(c.widget);
        ++quietDepth;
        edit->setText(text);
        --quietDepth;
        notifyCommand(c, enChange);   // also when the text did not change, as the program expects
        break;
    }
    case ControlKind::ComboBox: {
        ++quietDepth;
        static_cast<QComboBox*>(c.widget)->setEditText(text);
        --quietDepth;
        break;
    }
    case ControlKind::Static: static_cast<QLabel*>(c.widget)->setText(text); break;
    case ControlKind::GroupBox: static_cast<QGroupBox*>(c.widget)->setTitle(text); break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: static_cast<QAbstractButton*>(c.widget)->setText(text); break;
    default: break;
    }
}

void TemplateDialog::clickDefault() {
    Control* c = defaultButton();
    if (c && c->widget->isEnabled()) {
        static_cast<QAbstractButton*>(c->widget)->click();
    } else if (!c) {
        send(msgCommand, makeWParam(idOk, bnClicked), 0);
    }
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        Control* focused = focusedControl();
        if (focused && (focused->entry->kind == ControlKind::PushButton ||
                        focused->entry->kind == ControlKind::DefPushButton)) {
            static_cast<QAbstractButton*>(focused->widget)->click();
        } else {
            clickDefault();
        }
        event->accept();
        return;
    }
    case Qt::Key_Escape: {
        // The procedure decides what Escape means; a dialog that ignores idCancel stays open.
        Control* cancel = control(idCancel);
        send(msgCommand, makeWParam(idCancel, bnClicked),
             reinterpret_cast<std::intptr_t>(cancel ? cancel->handle : nullptr));
        event->accept();
        return;
    }
    default: QWidget::keyPressEvent(event); return;
    }
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
    event->ignore();   // only endDialog ends the dialog
    if (ended_) return;
    if (!send(msgClose, 0, 0) && !ended_) {
        Control* cancel = control(idCancel);
        send(msgCommand, makeWParam(idCancel, bnClicked),
             reinterpret_cast<std::intptr_t>(cancel ? cancel->handle : nullptr));
    }
}

void TemplateDialog::end(std::intptr_t result) {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    if (loop_) loop_->exit(0);
    if (isVisible()) hide();
}

void TemplateDialog::runModal() {
    if (ended_) return;
    ActivationKeeper activation;   // taken before the dialog itself becomes active
    setWindowModality(Qt::ApplicationModal);
    shown_ = true;
    if (handle_) handle_->visible = true;
    show();
    activateWindow();
    if (DialogDriverHooks* driver = dialogDriver()) driver->dialogShown(*this);
    if (ended_) return;
    QEventLoop loop;
    loop_ = &loop;
    const QPointer<TemplateDialog> self(this);
    {
        ModalLoopScope scope;
        loop.exec(QEventLoop::DialogExec);
    }
    if (!self) return;
    loop_ = nullptr;
    if (handleAlive()) handle_->visible = false;
}

TemplateDialog* templateDialogOf(DialogHandle dialog) {
    if (!dialog || !isLiveWindow(dialog) || dialog->kind != WindowKind::Wrapped) return nullptr;
    for (TemplateDialog* open : openDialogs()) {
        if (open->handle() == dialog) return open;
    }
    return nullptr;
}

namespace {
// The dialog and control of a control's own handle.
TemplateDialog::Control* controlOfHandle(WindowHandle window, TemplateDialog** owner = nullptr) {
    if (!window || !isLiveWindow(window)) return nullptr;
    TemplateDialog* d = templateDialogOf(window->parent);
    if (owner) *owner = d;
    if (!d) return nullptr;
    for (TemplateDialog::Control& c : d->controls()) {
        if (c.handle == window) return &c;
    }
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
std::intptr_t dialogBox(InstanceHandle instance, const char* templateName, WindowHandle owner,
                        DialogProc procedure, std::intptr_t initParam) {
    const DialogTemplate* found = findTemplate(instance, templateName);
    if (!found || !procedure) return -1;
    DialogDriverHooks* driver = dialogDriver();
    if (driver && driver->failDialog(found->name)) return -1;

    Window* ownerWindow = isLiveWindow(owner) ? owner : nullptr;
    QPointer<TemplateDialog> dialog =
        new TemplateDialog(*found, instance, ownerWidgetOf(ownerWindow), ownerWindow, procedure);
    if (!dialog->handle()) {
        delete dialog.data();
        return -1;
    }

    dialog->setInitParam(initParam);
    if (driver) driver->dialogCreated(*dialog);

    TemplateDialog::Control* first = dialog->firstTabStop();
    const bool layerSetsFocus = dialog->send(
        msgInitDialog, reinterpret_cast<std::uintptr_t>(first ? first->handle : nullptr), initParam);
    if (dialog && !dialog->ended() && layerSetsFocus && first) dialog->moveFocus(first);
    if (dialog && !dialog->ended()) dialog->runModal();
    if (!dialog) return -1;   // the owner took the dialog with it

    const std::intptr_t result = dialog->result();
    if ((driver = dialogDriver())) driver->dialogEnded(*dialog);
    delete dialog.data();
    return result;
}

std::intptr_t dialogInitParam(DialogHandle dialog) {
    const TemplateDialog* d = templateDialogOf(dialog);
    return d ? d->initParam() : 0;
}

bool endDialog(DialogHandle dialog, std::intptr_t result) {
    TemplateDialog* d = templateDialogOf(dialog);
    if (!d) return false;
    d->end(result);
    return true;
}

WindowHandle getFocus() {
    auto& open = openDialogs();
    if (QWidget* focus = QApplication::focusWidget()) {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if ((*it)->isAncestorOf(focus) || *it == focus) {
                TemplateDialog::Control* c = (*it)->focusedControl();
                return c ? c->handle : (*it)->handle();
            }
        }
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if ((*it)->ended()) continue;
        TemplateDialog::Control* c = (*it)->focusedControl();
        return c ? c->handle : nullptr;
    }
    return nullptr;
}

WindowHandle setFocus(WindowHandle window) {
    WindowHandle previous = getFocus();
    TemplateDialog* d = nullptr;
    if (TemplateDialog::Control* c = controlOfHandle(window, &d)) {
        d->moveFocus(c);
        return previous;
    }
    if (QWidget* widget = isLiveWindow(window) ? widgetOf(window) : nullptr) widget->setFocus();
    return previous;
}

}  // namespace platform
