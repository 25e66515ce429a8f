#pragma once

#include "binding.h"
#include "window_look.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velunda {

class DataModule;

// "Reise- kosten": the trip's computed values and its editable values (advance, the two shares,
// private trip, amount received, remarks). Its widgets are its own; the window's controller
// switches it and hears what the user does in it.
class CostPanel : public QGroupBox {
    Q_OBJECT
public:
    CostPanel(DataModule& dm, Bindings& bindings, QWidget* parent = nullptr);

    // Binds the amounts to the columns of the displayed currency ("_EU" or "").
    void bind_currency(const QString& trip_suffix, const QString& symbol);
    // The editable values accept input in the edit colours, or are read-only.
    void set_editable(bool on, const WindowLook& look);
    // A negative payout is shown light red.
    void show_payout_negative(bool negative);
    // How the allowance was reckoned, on the allowance's value.
    void set_allowance_hint(const QString& text);
    // Text a share field could not take as a number, with the message naming it; empty when both
    // are numbers or empty.
    QString unreadable_share() const;
    // Enter in the last field of the station continues here.
    void focus_first();
    // The field of the panel that holds the focus, to come back to; none outside the panel.
    QWidget* focused_field() const;

signals:
    void share_left();     // one of the two shares was left
    void cancel_pressed(); // Esc in a field
    void leave_forward();  // Enter on "Privatfahrt": on to the first field of the trip

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLabel *reisedauer, *spesen, *km_geld, *ausgaben, *essen, *bewirtung, *hotel, *auszahlbar;
    QLineEdit *vorschuss, *spesen_prozent, *km_prozent;
    QCheckBox *privat, *betrag_erhalten;
    QPlainTextEdit* bemerkung;
    QLabel* gedruckt_am;
    WindowLook look_;
    QList<std::pair<Binding*, QString>> amounts_;
    Binding* vorschuss_binding_ = nullptr;
};

} // namespace velunda
