/*
 * Sets the colours of entry fields through their palettes and builds the style sheet for the tabs.
 * paint_field gives a field its resting or editing colour, including its disabled look. mark_focus
 * lays the focus colour over that with set_base, which touches only the active and inactive
 * groups, so the disabled look paint_field set stays. When the focus leaves, the field goes back
 * to `rest`.
 */
#include "window_look.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace velunda {

void paint_field(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Base, c);
    p.setColor(QPalette::Inactive, QPalette::Base, c);
    // A disabled field takes the application's window colour, whatever `c` is.
    p.setColor(QPalette::Disabled, QPalette::Base, QApplication::palette().color(QPalette::Window));
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && !cb->isEditable()) {
        // a pick list without free text is drawn as a button: it takes the colours there, and
        // stays as readable as the other fields outside editing
        p.setColor(QPalette::Active, QPalette::Button, c);
        p.setColor(QPalette::Inactive, QPalette::Button, c);
        p.setColor(QPalette::Disabled, QPalette::Button,
                   QApplication::palette().color(QPalette::Window));
        // The disabled button text copies the widget's disabled Text colour, read from its palette
        // before this call replaces it.
        p.setColor(QPalette::Disabled, QPalette::ButtonText,
                   w->palette().color(QPalette::Disabled, QPalette::Text));
    }
    w->setPalette(p);
    // An editable combo box draws its text in its own line edit, which has its own palette, so
    // that palette gets the same colours.
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
        cb->lineEdit()->setPalette(p);
}

namespace {
void set_base(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Base, c);
    p.setColor(QPalette::Inactive, QPalette::Base, c);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && !cb->isEditable()) {
        p.setColor(QPalette::Active, QPalette::Button, c);
        p.setColor(QPalette::Inactive, QPalette::Button, c);
    }
    w->setPalette(p);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
        cb->lineEdit()->setPalette(p);
}
} // namespace

void mark_focus(QWidget* w, bool in, const WindowLook& look, const QColor& rest) {
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        QFont f = cb->font();
        f.setBold(in);
        cb->setFont(f);
        return;
    }
    if (in) {
        // A black or invalid focus colour, or a disabled widget, leaves the field as it is.
        if (look.focus_colour.isValid() && look.focus_colour != QColor(Qt::black) && w->isEnabled())
            set_base(w, look.focus_colour);
    } else if (w->palette().color(QPalette::Active, QPalette::Base) == look.focus_colour) {
        set_base(w, rest);
    }
}

// `%1` becomes the colour's name; the default tab_colour gives "#000099". The selected tab loses
// the 2 px top margin, so it stands taller than the others.
QString tab_style_sheet(const QColor& active) {
    // one pixel further in
    return QStringLiteral("QTabBar::tab { border: 1px solid palette(mid); border-bottom: none; "
                          "border-top-left-radius: 3px; border-top-right-radius: 3px; "
                          "background: palette(button); padding: 3px 8px 3px 7px; "
                          "margin-right: 1px; margin-top: 2px; } "
                          "QTabBar::tab:selected { font-weight: bold; color: %1; "
                          "background: palette(window); padding-left: 8px; margin-top: 0px; } "
                          "QTabBar::tab:disabled { color: palette(mid); }")
        .arg(active.name());
}

} // namespace velunda
