// The receipt grid's rules: standard text, date keys, clearing amounts, hospitality details.
#include "base.h"
#include "trip_service.h"

namespace velunda {

// Only an empty Name gets a text. The text is the user's setting for the current expense type, in
// the field Ausg_Text_ followed by the type number. The result is true only when a text was
// written.
bool TripService::give_standard_text(Cursor& a) const {
    if (!a.as_string(u"Name").isEmpty())
        return false;
    const QString text = dm_.T_Stamm1.as_string(QStringLiteral("Ausg_Text_%1").arg(expense_type_));
    if (text.isEmpty())
        return false;
    a.set_value(u"Name", text);
    return true;
}

// Handles a key typed in the receipt grid. On an empty grid the first key appends a receipt
// (opened), and a receipt still being inserted gets the standard text (named).
TripService::KeyTyped TripService::receipt_key_typed() {
    Cursor& a = dm_.T_Ausgaben1;
    KeyTyped k;
    if (!a.is_open())
        return k;
    if (!a.editing() && a.is_empty()) {
        if (!a.append())
            return k;
        k.opened = true;
    }
    // the text comes with the first key: a receipt opened and left untouched is dropped, not
    // stored with nothing but its text
    if (a.state() == Cursor::State::Insert)
        k.named = give_standard_text(a);
    return k;
}

// '#' gives today, '+' the current station's start and '-' its end; any other key gives no date. A
// null station date comes back as an invalid date.
std::optional<QDate> TripService::receipt_date_for_key(QChar key) const {
    Cursor& s = dm_.T_ReiseStation1;
    if (key == u'#')
        return Clock::today();
    if (key == u'+')
        return s.as_date(u"Datum_von");
    if (key == u'-')
        return s.as_date(u"Datum_bis");
    return std::nullopt;
}

bool TripService::receipt_date_key(QChar key) {
    const std::optional<QDate> d = receipt_date_for_key(key);
    Cursor& a = dm_.T_Ausgaben1;
    if (!d || !a.is_open())
        return false;
    if (!a.editing() && !a.edit())
        return false;
    // An invalid station date clears the receipt's date instead of storing it.
    a.set_value(u"Datum", d->isValid() ? QVariant(*d) : QVariant());
    return true;
}

bool TripService::clear_receipt_amounts() {
    Cursor& a = dm_.T_Ausgaben1;
    // There is nothing to clear on a closed cursor, or on an empty grid with no receipt being
    // entered.
    if (!a.is_open() || (!a.editing() && a.is_empty()))
        return false;
    if (!a.editing())
        a.edit();
    // edit may fail; the editing check after it decides whether to go on.
    if (!a.editing())
        return false;
    // Clears the hospitality details, the amounts in every currency, the rates, the currency and
    // the VAT; text, date and type stay.
    for (const char* f : {"Bewirtung_SB",
                          "Bewirtete_Personen",
                          "Bewirtungs_Anlass",
                          "Bewirtungs_Ort",
                          "Bewirtungs_Anzeige",
                          "Betrag_bar",
                          "Betrag_Rech",
                          "Umrech_kurs",
                          "Umrech_kurs_EU",
                          "Waehrung",
                          "MwSt",
                          "BetragDM_bar",
                          "BetragDM_Rech",
                          "EssenBetrag",
                          "BewirtungBetrag",
                          "MwStDM",
                          "BetragEU_bar",
                          "BetragEU_Rech",
                          "EssenBetrag_EU",
                          "BewirtungBetrag_EU",
                          "MwStEU"})
        a.clear(QString::fromLatin1(f));
    return true;
}

namespace {
// The memo columns hold UTF-8 bytes; older rows may hold text.
QString memo_text(const Cursor& a, const char* field) {
    const QVariant v = a.value(QString::fromLatin1(field));
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}
} // namespace

std::optional<TripService::Hospitality> TripService::open_hospitality() {
    Cursor& a = dm_.T_Ausgaben1;
    if (!a.is_open() || (!a.editing() && a.is_empty()))
        return std::nullopt;
    Hospitality h{memo_text(a, "Bewirtete_Personen"), memo_text(a, "Bewirtungs_Anlass"),
                  memo_text(a, "Bewirtungs_Ort")};
    // When no place is stored, the current station's destination is offered.
    if (h.ort.isEmpty())
        h.ort = dm_.T_ReiseStation1.as_string(u"Reiseziel");
    // The receipt is put in edit so that store_hospitality can write into it afterwards.
    if (!a.editing())
        a.edit();
    return h;
}

void TripService::store_hospitality(const Hospitality& h) {
    Cursor& a = dm_.T_Ausgaben1;
    if (!a.editing() && !a.edit())
        return;
    // Persons and occasion go in as UTF-8 bytes and the place as text; an empty value becomes
    // null.
    a.set_value(u"Bewirtete_Personen",
                h.personen.isEmpty() ? QVariant() : QVariant(h.personen.toUtf8()));
    a.set_value(u"Bewirtungs_Anlass",
                h.anlass.isEmpty() ? QVariant() : QVariant(h.anlass.toUtf8()));
    a.set_value(u"Bewirtungs_Ort", h.ort.isEmpty() ? QVariant() : QVariant(h.ort));
    const bool any = !h.personen.isEmpty() || !h.anlass.isEmpty() || !h.ort.isEmpty();
    // The display column shows a marker only while at least one detail is present.
    a.set_value(u"Bewirtungs_Anzeige", any ? QVariant(QStringLiteral("...")) : QVariant());
    a.post();
}

} // namespace velunda
