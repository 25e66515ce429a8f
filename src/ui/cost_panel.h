#pragma once

#include "binding.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velunda {

class DataModule;

// "Reise- kosten": the trip's computed values and its three editable values.
class CostPanel : public QGroupBox {
    Q_OBJECT
public:
    CostPanel(DataModule& dm, Bindings& bindings, QWidget* parent = nullptr);

    // Binds the amounts to the columns of the displayed currency ("_EU" or "").
    void bind_currency(const QString& trip_suffix, const QString& symbol);

    QLabel *reisedauer, *spesen, *km_geld, *ausgaben, *essen, *bewirtung, *hotel, *auszahlbar;
    QLineEdit *vorschuss, *spesen_prozent, *km_prozent;
    QCheckBox *privat, *betrag_erhalten;
    QPlainTextEdit* bemerkung;
    QLabel* gedruckt_am;

private:
    QList<std::pair<Binding*, QString>> amounts_;
    Binding* vorschuss_binding_ = nullptr;
};

} // namespace velunda
