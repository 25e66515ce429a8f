#include "cost_panel.h"

#include "datamodule.h"

#include <QGridLayout>

namespace velunda {

CostPanel::CostPanel(DataModule& dm, Bindings& b, QWidget* parent)
    : QGroupBox(QStringLiteral("Reise- kosten"), parent) {
    setObjectName(QStringLiteral("costPanel"));
    using K = Binding::Kind;
    Cursor& r = dm.T_Reise1;
    auto* g = new QGridLayout(this);
    g->setVerticalSpacing(3);
    int row = 0;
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
    auszahlbar->setAutoFillBackground(true);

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
    bemerkung->setTabChangesFocus(true);
    g->addWidget(bemerkung, row++, 0, 1, 2);
    b.add(r, QStringLiteral("Bemerkung"), bemerkung, K::Memo);
    gedruckt_am = new QLabel(this);
    gedruckt_am->setObjectName(QStringLiteral("gedrucktAm"));
    g->addWidget(new QLabel(QStringLiteral("gedruckt am"), this), row, 0);
    g->addWidget(gedruckt_am, row++, 1);
    b.add(r, QStringLiteral("gedruckt_am"), gedruckt_am, K::Display);
    g->setRowStretch(row, 1);
}

void CostPanel::bind_currency(const QString& trip_suffix, const QString& symbol) {
    for (auto& [bd, base] : amounts_) {
        bd->set_field(base + trip_suffix);
        bd->money_suffix = bd == vorschuss_binding_ ? QString() : u' ' + symbol;
    }
}

} // namespace velunda
