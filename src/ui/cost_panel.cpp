/*
 * Builds the trip-cost group box as a two-column grid of captions and controls, and binds each
 * value label or edit to a column of the trip cursor `T_Reise1` through the shared `Bindings`. The
 * money bindings are collected in `amounts_`, so that `bind_currency` can later point them at the
 * columns and symbol of the displayed currency. `set_editable` enables the editable controls and
 * stores the window look. The event filter then uses that stored look to recolour fields as the
 * focus moves. The filter also reports to the controller, through signals, when a share is left
 * and when Enter on "Privatfahrt" or Esc is pressed.
 */
#include "cost_panel.h"

#include "datamodule.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>

namespace velunda {

CostPanel::CostPanel(DataModule& dm, Bindings& b, QWidget* parent)
    : QGroupBox(QStringLiteral("Reise- kosten"), parent) {
    setObjectName(QStringLiteral("costPanel"));
    using K = Binding::Kind;
    // Every binding of the panel refers to this cursor, so the panel shows whatever record the
    // trip cursor is on.
    Cursor& r = dm.T_Reise1;
    auto* g = new QGridLayout(this);
    g->setVerticalSpacing(3);
    // Both lambdas capture `row` by reference and advance it, so controls stack in creation order;
    // full-width items such as the separator and the remarks also advance it.
    int row = 0;
    // Adds a sunken, right-aligned display label bound as `Display`. For money values it remembers
    // the binding with its base column name, so a later suffix can be appended, e.g. "Spesen"
    // becomes "Spesen_EU".
    auto value = [&](const char* caption, const char* name, const char* field, bool money) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(90);
        g->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        g->addWidget(l, row++, 1);
        Binding* bd = b.add(r, QString::fromLatin1(field), l, K::Display);
        if (money)
            amounts_ << std::pair{bd, QString::fromLatin1(field)};
        return l;
    };
    reisedauer = value("Reisedauer (Stunden)", "reisedauer", "Reisedauer_num", false);
    spesen = value("Spesen", "spesen", "Spesen", true);
    km_geld = value("Kilometergeld", "kmGeld", "km-Geld", true);
    ausgaben = value("Ausgaben", "ausgaben", "Ausgaben", true);
    essen = value("abzüglich Essenspauschalen", "essenPausch", "Essen_Pausch", true);
    bewirtung =
        value("abzüglich Bewirtungspauschalen", "bewirtungsPausch", "Bewirtungs_Pausch", true);
    hotel = value("abzüglich Hotelpauschalen", "ueEssenPausch", "Ue_Essen_Pausch", true);

    // Adds a right-aligned line edit whose label is its buddy, so a mnemonic in the caption
    // focuses the edit. It returns the edit and its binding; the binding kind decides how the text
    // is converted.
    auto edit = [&](const char* caption, const char* name, const char* field, K kind) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(110);
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setBuddy(e);
        g->addWidget(l, row, 0);
        g->addWidget(e, row++, 1);
        return std::pair{e, b.add(r, QString::fromLatin1(field), e, kind)};
    };
    // The advance is money too, but its binding is also kept separately so that `bind_currency`
    // can leave the currency symbol off this editable field.
    auto [v, vb] = edit("abzüglich Vorschuss", "vorschuss", "Vorschuss", K::Money);
    vorschuss = v;
    vorschuss_binding_ = vb;
    amounts_ << std::pair{vb, QStringLiteral("Vorschuss")};

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    g->addWidget(line, row++, 0, 1, 2);
    auszahlbar = value("auszahlbar", "auszahlbar", "Auszahlungssumme", true);
    QFont f = auszahlbar->font();
    f.setBold(true);
    auszahlbar->setFont(f);
    // A label paints its palette's window colour only with auto-fill on; without this,
    // `show_payout_negative` would have no visible effect.
    auszahlbar->setAutoFillBackground(true);

    // The shares are not in `amounts_`, so they keep their unsuffixed columns whatever currency is
    // shown; the allowance share converts as `Integer`, the kilometre share as `Number`.
    spesen_prozent =
        edit("anteilige Spesenberechnung (%)", "spesenProzent", "Spesen_Prozent", K::Integer).first;
    km_prozent = edit("anteiliges Kilometergeld (%)", "kmProzent", "km_Prozent", K::Number).first;
    privat = new QCheckBox(QStringLiteral("&Privatfahrt"), this);
    privat->setObjectName(QStringLiteral("privat"));
    betrag_erhalten = new QCheckBox(QStringLiteral("Betrag erhalten"), this);
    betrag_erhalten->setObjectName(QStringLiteral("betragErhalten"));
    g->addWidget(privat, row, 0);
    g->addWidget(betrag_erhalten, row++, 1);
    b.add(r, QStringLiteral("Privat"), privat, K::Check);
    b.add(r, QStringLiteral("Betrag_erhalten"), betrag_erhalten, K::Check);
    g->addWidget(new QLabel(QStringLiteral("Bemerkungen zur Reise"), this), row++, 0, 1, 2);
    bemerkung = new QPlainTextEdit(this);
    bemerkung->setObjectName(QStringLiteral("bemerkung"));
    bemerkung->setFixedHeight(48);
    // Tab leaves the remarks instead of inserting a tab character; Enter still makes line breaks
    // (see `eventFilter`).
    bemerkung->setTabChangesFocus(true);
    g->addWidget(bemerkung, row++, 0, 1, 2);
    b.add(r, QStringLiteral("Bemerkung"), bemerkung, K::Memo);
    gedruckt_am = new QLabel(this);
    gedruckt_am->setObjectName(QStringLiteral("gedrucktAm"));
    g->addWidget(new QLabel(QStringLiteral("gedruckt am"), this), row, 0);
    g->addWidget(gedruckt_am, row++, 1);
    b.add(r, QStringLiteral("gedruckt_am"), gedruckt_am, K::Display);
    g->setRowStretch(row, 1);
    // Only the editable controls are filtered: focus painting, leaving a share, Enter and Esc are
    // handled there.
    for (QWidget* w :
         QList<QWidget*>{vorschuss, spesen_prozent, km_prozent, privat, betrag_erhalten, bemerkung})
        w->installEventFilter(this);
}

// Rebinds each remembered amount to base plus suffix, e.g. "Ausgaben" with "_EU" gives
// "Ausgaben_EU" and the display suffix " €". The base names never change, so repeated calls with
// another currency replace the previous binding cleanly.
void CostPanel::bind_currency(const QString& trip_suffix, const QString& symbol) {
    for (auto& [bd, base] : amounts_) {
        bd->set_field(base + trip_suffix);
        bd->money_suffix = bd == vorschuss_binding_ ? QString() : u' ' + symbol;
    }
}

// The look is stored for the focus painting in `eventFilter`. Disabled fields take the
// application's window colour; enabled ones take the edit colour, or the computed colour for the
// shares.
void CostPanel::set_editable(bool on, const WindowLook& look) {
    look_ = look;
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (QWidget* w : QList<QWidget*>{vorschuss, bemerkung}) {
        w->setEnabled(on);
        paint_field(w, on ? look.edit_colour : window);
    }
    for (QWidget* w : QList<QWidget*>{spesen_prozent, km_prozent}) {
        w->setEnabled(on);
        paint_field(w, on ? look.computed_colour : window);
    }
    privat->setEnabled(on);
    betrag_erhalten->setEnabled(on);
}

void CostPanel::show_payout_negative(bool negative) {
    QPalette p = auszahlbar->palette();
    p.setColor(QPalette::Window,
               negative ? QColor(255, 192, 192) : QApplication::palette().color(QPalette::Window));
    auszahlbar->setPalette(p);
}

void CostPanel::set_allowance_hint(const QString& text) {
    spesen->setToolTip(text);
}

// Empty text counts as readable, and otherwise `parse_number` decides. Only the first unreadable
// field is reported: "12x" in the allowance share yields the message quoting "12x", and the
// kilometre share is not looked at.
QString CostPanel::unreadable_share() const {
    for (QLineEdit* e : {spesen_prozent, km_prozent}) {
        const QString t = e->text().trimmed();
        bool ok = t.isEmpty();
        if (!ok)
            parse_number(t, &ok);
        if (!ok)
            return QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(t);
    }
    return {};
}

void CostPanel::focus_first() {
    // The advance is enabled only while the panel is editable; otherwise the focus stays where it
    // is.
    if (vorschuss->isEnabled())
        vorschuss->setFocus();
}

QWidget* CostPanel::focused_field() const {
    // Only these three controls are checked, so focus in a share or in the remarks also yields
    // `nullptr`.
    for (QWidget* w : QList<QWidget*>{vorschuss, privat, betrag_erhalten})
        if (w->hasFocus())
            return w;
    return nullptr;
}

bool CostPanel::eventFilter(QObject* o, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return false;
    const bool share = w == spesen_prozent || w == km_prozent;
    switch (e->type()) {
    case QEvent::FocusIn:
        mark_focus(w, true, look_, look_.edit_colour);
        break;
    case QEvent::FocusOut:
        // Losing focus to a popup, such as a context menu, keeps the highlight and does not count
        // as leaving the field.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
            break;
        mark_focus(w, false, look_, share ? look_.computed_colour : look_.edit_colour);
        // Leaving a share is reported only while it is enabled, so a read-only panel losing focus
        // triggers no reaction.
        if (share && w->isEnabled())
            emit share_left();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter is consumed in every filtered field except the remarks. On "Privatfahrt" the
        // handler of `leave_forward` may move the focus; if it did not, focus moves to the next
        // control in the chain. In the other fields Enter does nothing.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (w == bemerkung)
                return false; // line breaks in the remarks
            if (w == privat) {
                emit leave_forward();
                if (privat->hasFocus())
                    privat->nextInFocusChain()->setFocus();
            }
            return true;
        }
        // Esc is consumed here and handed to the controller, so the field itself never sees it.
        if (key == Qt::Key_Escape) {
            emit cancel_pressed();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace velunda
