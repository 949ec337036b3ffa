// The item operations of a dialog built from a template: a control by its id, its text and its
// number, radio buttons and check boxes, edit length limits, combo boxes and scroll bars. The
// dialog itself, its controls' construction, focus and the modal run are dialog_box.cpp.
//
// Invariants it keeps. A control is named by its template id in a dialog that still exists; an
// unknown id, or a dialog that is gone (after its run, or taken along by its owner), makes the
// operation fail with false, 0, -1 or no text and touches nothing, except that getDlgItem also
// finds a child by id in a dialog not built from a template. Texts cross as the program's byte
// strings in the Western code page, and what is copied out always ends with its terminator inside
// the buffer. A text the program sets in an edit field reaches the procedure as one change
// notification; a length limit, an item added to a combo box (the field's text and the selection
// staying as they were), a selection the program sets and a scroll bar's range or position notify
// nothing.
#include "platform/dialog_internal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

int copyOut(const QString& text, char* buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    const std::string bytes = bytesFromText(text);
    const int count = std::min(static_cast<int>(bytes.size()), bufferSize - 1);
    std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(count));
    buffer[count] = '\0';
    return count;
}

TemplateDialog::Control* dialogControl(DialogHandle dialog, int id, TemplateDialog** owner = nullptr) {
    TemplateDialog* d = templateDialogOf(dialog);
    if (owner) *owner = d;
    return d ? d->control(id) : nullptr;
}

}  // namespace

WindowHandle getDlgItem(DialogHandle dialog, int id) {
    if (TemplateDialog::Control* c = dialogControl(dialog, id)) return c->handle;
    return isLiveWindow(dialog) ? findChildById(dialog, id) : nullptr;
}

bool setDlgItemText(DialogHandle dialog, int id, const char* text) {
    TemplateDialog* d = nullptr;
    TemplateDialog::Control* c = dialogControl(dialog, id, &d);
    if (!c) return false;
    d->setControlText(*c, textFromBytes(text));
    return true;
}

int getDlgItemText(DialogHandle dialog, int id, char* buffer, int bufferSize) {
    TemplateDialog::Control* c = dialogControl(dialog, id);
    if (!c) {
        if (buffer && bufferSize > 0) buffer[0] = '\0';
        return 0;
    }
    QString text;
    switch (c->entry->kind) {
    case ControlKind::Edit: text = static_cast<QLineEdit*>(c->widget)->text(); break;
    case ControlKind::ComboBox: text = static_cast<QComboBox*>(c->widget)->currentText(); break;
    case ControlKind::Static: text = static_cast<QLabel*>(c->widget)->text(); break;
    case ControlKind::GroupBox: text = static_cast<QGroupBox*>(c->widget)->title(); break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: text = static_cast<QAbstractButton*>(c->widget)->text(); break;
    default: break;
    }
    return copyOut(text, buffer, bufferSize);
}

bool setDlgItemInt(DialogHandle dialog, int id, unsigned value, bool isSigned) {
    const QString text = isSigned ? QString::number(static_cast<int>(value)) : QString::number(value);
    return setDlgItemText(dialog, id, bytesFromText(text).c_str());
}

unsigned getDlgItemInt(DialogHandle dialog, int id, bool* translated, bool isSigned) {
    if (translated) *translated = false;
    char buffer[64];
    if (!dialogControl(dialog, id)) return 0;
    getDlgItemText(dialog, id, buffer, sizeof buffer);
    // Leading blanks are skipped, an optional minus sign (signed only), then the decimal digits
    // up to the first other character.
    const char* p = buffer;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' && isSigned) {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    unsigned long long magnitude = 0;
    const unsigned long long limit =
        isSigned ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        if (magnitude > limit) return 0;
    }
    if (translated) *translated = true;
    if (negative) return static_cast<unsigned>(-static_cast<long long>(magnitude));
    return static_cast<unsigned>(magnitude);
}

bool checkRadioButton(DialogHandle dialog, int firstId, int lastId, int checkId) {
    TemplateDialog* d = templateDialogOf(dialog);
    if (!d) return false;
    for (TemplateDialog::Control& c : d->controls()) {
        const int id = c.entry->id;
        if (id < firstId || id > lastId) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
            if (button->isCheckable()) button->setChecked(id == checkId);
        }
    }
    return true;
}

bool isDlgButtonChecked(DialogHandle dialog, int id) {
    TemplateDialog::Control* c = dialogControl(dialog, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
    return button && button->isCheckable() && button->isChecked();
}

bool limitText(DialogHandle dialog, int id, int maxCharacters) {
    TemplateDialog* d = nullptr;
    TemplateDialog::Control* c = dialogControl(dialog, id, &d);
    if (!c) return false;
    QLineEdit* edit = qobject_cast<QLineEdit*>(c->widget);
    if (auto* combo = qobject_cast<QComboBox*>(c->widget)) edit = combo->lineEdit();
    if (!edit) return false;
    ++d->quietDepth;
    edit->setMaxLength(maxCharacters > 0 ? maxCharacters : 32767);
    --d->quietDepth;
    return true;
}

bool selectDlgItemText(DialogHandle dialog, int id) {
    TemplateDialog::Control* c = dialogControl(dialog, id, nullptr);
    if (!c) return false;
    QLineEdit* edit = qobject_cast<QLineEdit*>(c->widget);
    if (auto* combo = qobject_cast<QComboBox*>(c->widget)) edit = combo->lineEdit();
    if (!edit) return false;
    edit->selectAll();
    return true;
}

namespace {
QComboBox* comboOf(DialogHandle dialog, int id, TemplateDialog** owner = nullptr) {
    TemplateDialog::Control* c = dialogControl(dialog, id, owner);
    return c ? qobject_cast<QComboBox*>(c->widget) : nullptr;
}
}  // namespace

int comboAddString(DialogHandle dialog, int id, const char* text) {
    TemplateDialog* d = nullptr;
    QComboBox* combo = comboOf(dialog, id, &d);
    if (!combo || !text) return -1;
    const QString item = textFromBytes(text);
    int index = combo->count();
    TemplateDialog::Control* c = d->control(id);
    if (c->entry->style & Style::Sort) {
        // Case-insensitive order; an equal name goes after the ones already there.
        index = 0;
        while (index < combo->count() &&
               QString::compare(combo->itemText(index), item, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    // Adding to the list leaves the field's text and the selection as they were.
    const QString fieldText = combo->currentText();
    const int selected = combo->currentIndex();
    ++d->quietDepth;
    combo->insertItem(index, item);
    if (selected < 0) combo->setCurrentIndex(-1);
    combo->setEditText(fieldText);
    --d->quietDepth;
    return index;
}

int comboGetCount(DialogHandle dialog, int id) {
    QComboBox* combo = comboOf(dialog, id);
    return combo ? combo->count() : -1;
}

int comboGetSelection(DialogHandle dialog, int id) {
    QComboBox* combo = comboOf(dialog, id);
    return combo ? combo->currentIndex() : -1;
}

bool comboSetSelection(DialogHandle dialog, int id, int index) {
    TemplateDialog* d = nullptr;
    QComboBox* combo = comboOf(dialog, id, &d);
    if (!combo || index < -1 || index >= combo->count()) return false;
    ++d->quietDepth;
    combo->setCurrentIndex(index);
    if (index < 0) combo->setEditText(QString());
    --d->quietDepth;
    return true;
}

int comboGetItemText(DialogHandle dialog, int id, int index, char* buffer, int bufferSize) {
    QComboBox* combo = comboOf(dialog, id);
    if (!combo || index < 0 || index >= combo->count()) return -1;
    return copyOut(combo->itemText(index), buffer, bufferSize);
}

namespace {
QScrollBar* scrollBarOf(WindowHandle window) {
    if (!window || !isLiveWindow(window)) return nullptr;
    return qobject_cast<QScrollBar*>(widgetOf(window));
}
}  // namespace

bool setScrollRange(WindowHandle scrollBar, int minimum, int maximum, bool redraw) {
    QScrollBar* bar = scrollBarOf(scrollBar);
    if (!bar || minimum > maximum) return false;
    const QSignalBlocker quiet(bar);
    bar->setRange(minimum, maximum);
    if (redraw) bar->update();
    return true;
}

int setScrollPos(WindowHandle scrollBar, int position, bool redraw) {
    QScrollBar* bar = scrollBarOf(scrollBar);
    if (!bar) return 0;
    const int old = bar->value();
    const QSignalBlocker quiet(bar);
    bar->setValue(position);
    bar->setSliderPosition(bar->value());
    if (redraw) bar->update();
    return old;
}

int getScrollPos(WindowHandle scrollBar) {
    QScrollBar* bar = scrollBarOf(scrollBar);
    return bar ? bar->value() : 0;
}

}  // namespace platform
