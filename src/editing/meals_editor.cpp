/*
 * Keeps the meals of one trip's days in memory while the window edits them. load builds one row
 * per calendar day, takes each row's country from the trip's stations, and takes the meals and the
 * overnight choice from what is stored. It can also lay unsaved edits of the same trip back over
 * those rows. The setters change only the rows and raise changed_; store writes every row back and
 * lowers it. Row indices are positions in rows_, checked by at().
 */
#include "meals_editor.h"

#include "base.h"
#include "datamodule.h"

#include <QRegularExpression>

namespace velunda {

namespace {

// Selects the flag member for a meal as a reference, so callers can both read it and assign it.
template <class Day> auto& flag(Day& t, MealsEditor::Meal m) {
    return m == MealsEditor::Frueh ? t.Frueh : m == MealsEditor::Mittag ? t.Mittag : t.Abend;
}

template <class Day> auto& amount(Day& t, MealsEditor::Meal m) {
    return m == MealsEditor::Frueh    ? t.Frueh_bezahlt
           : m == MealsEditor::Mittag ? t.Mittag_bezahlt
                                      : t.Abend_bezahlt;
}

} // namespace

void MealsEditor::clear() {
    reise_ = 0;
    rows_.clear();
    overnight_ = Uebernachtung::Automatisch;
    changed_ = false;
}

void MealsEditor::load(DataModule& dm, int reise, const QDate& von, const QDate& bis,
                       bool keep_edits) {
    // The old rows and overnight choice are copied before clear wipes them; they are used only
    // when edits of the same trip are kept.
    const bool keep = keep_edits && changed_ && reise == reise_;
    const std::vector<Row> edited = rows_;
    const Uebernachtung chosen = overnight_;
    clear();
    reise_ = reise;
    if (reise <= 0 || !von.isValid() || !bis.isValid() || von > bis)
        return;
    // a trip of years is a typing error; its days are not listed one by one
    if (von.daysTo(bis) > 366)
        return;
    // Both ends are included: von 1 May and bis 3 May give three rows.
    for (QDate d = von; d <= bis; d = d.addDays(1)) {
        Row r;
        r.tag.Datum = d;
        rows_.push_back(r);
    }
    Cursor s(dm.engine);
    s.set_path(dm.table_path(Table::ReiseStation));
    s.open();
    s.set_index_fields(QStringLiteral("Datum_von"));
    s.set_filter(QStringLiteral("Reise_ID = %1").arg(reise));
    for (s.first(); !s.eof(); s.next()) {
        const QDate sv = s.as_date(u"Datum_von"), sb = s.as_date(u"Datum_bis");
        // Stations come in start-date order, so on a day two stations cover, the later-starting
        // one sets the country; a station with no end date covers every day from its start on.
        for (Row& r : rows_)
            if (sv.isValid() && sv <= r.tag.Datum && (!sb.isValid() || r.tag.Datum <= sb))
                r.land = s.as_string(u"Land");
    }
    // A stored day outside von..bis finds no row and is left out.
    for (const Tagesmahlzeiten& t : mahlzeiten(dm, reise))
        for (Row& r : rows_)
            if (r.tag.Datum == t.Datum)
                r.tag = t;
    overnight_ = uebernachtung(dm, reise);
    // Edited days still in the range replace the stored ones, and changed_ stays raised so they
    // are still stored.
    if (keep) {
        for (const Row& e : edited)
            for (Row& r : rows_)
                if (r.tag.Datum == e.tag.Datum)
                    r.tag = e.tag;
        overnight_ = chosen;
        changed_ = true;
    }
}

bool MealsEditor::provided(int row, Meal m) const {
    return flag(rows_.at(size_t(row)).tag, m);
}

Money MealsEditor::paid(int row, Meal m) const {
    return amount(rows_.at(size_t(row)).tag, m);
}

void MealsEditor::set_provided(int row, Meal m, bool on) {
    Tagesmahlzeiten& t = rows_.at(size_t(row)).tag;
    if (flag(t, m) == on)
        return;
    flag(t, m) = on;
    if (!on)
        amount(t, m) = Money();
    changed_ = true;
}

QString MealsEditor::set_paid(int row, Meal m, const QString& text) {
    Tagesmahlzeiten& t = rows_.at(size_t(row)).tag;
    const QString typed = text.trimmed();
    Money value;
    if (!typed.isEmpty()) {
        static const QRegularExpression amount_text(QStringLiteral("^(\\d{1,6})(?:,(\\d{1,2}))?$"));
        const auto match = amount_text.match(typed);
        if (!match.hasMatch())
            return QStringLiteral("'%1' ist kein gültiger Betrag.").arg(typed);
        // Cent digits are padded on the right: '3,5' gives 350 cents, '3' gives 300.
        const QString cents = (match.captured(2) + QStringLiteral("00")).left(2);
        value = Money::cents(match.captured(1).toLongLong() * 100 + cents.toLongLong());
    }
    // Empty text or zero always clears the payment; only a non-zero amount needs a provided meal.
    if (!value.is_zero() && !flag(t, m))
        return QStringLiteral("Ein Entgelt gehört zu einer gestellten Mahlzeit.");
    if (amount(t, m) != value) {
        amount(t, m) = value;
        changed_ = true;
    }
    return {};
}

void MealsEditor::set_overnight(Uebernachtung u) {
    if (overnight_ != u) {
        overnight_ = u;
        changed_ = true;
    }
}

void MealsEditor::store(DataModule& dm) {
    if (reise_ <= 0)
        return;
    if (!rows_.empty()) // a trip whose days are not listed keeps them
        clear_mahlzeiten(dm, reise_);
    for (const Row& r : rows_)
        set_mahlzeiten(dm, reise_, r.tag);
    set_uebernachtung(dm, reise_, overnight_);
    changed_ = false;
}

QString MealsEditor::paid_text(const Money& m) {
    return m.is_zero() ? QString() : m.text(2);
}

QString MealsEditor::overnight_label(Uebernachtung u) {
    // the stored short form "auto" is spelt out for the user
    return u == Uebernachtung::Automatisch ? QStringLiteral("automatisch") : uebernachtung_text(u);
}

} // namespace velunda
