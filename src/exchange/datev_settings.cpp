/*
 * Loads, stores, parses, checks and lists a user's DatevSettings. names() fixes the order of the
 * nine setting names. A name's position is both its case in set_datev_value and its value's place
 * in datev_settings_lines, so these three must change together. Storage is one side-table row per
 * user, selected by the Mandant column holding the user number. A missing table or row yields the
 * struct's defaults. Unset numbers and texts are written as null. The fiscal-year start is stored
 * as text through wj_text and read back through parse_wj.
 */
#include "datev_settings.h"

#include "datamodule.h"

#include <QDate>

namespace velunda {

namespace {

// Built once on first use. Index 0 is Beraternummer and index 8 is KOST_Laenge.
const QStringList& names() {
    static const QStringList n{
        QStringLiteral("Beraternummer"),    QStringLiteral("Mandantennummer"),
        QStringLiteral("WJ_Beginn"),        QStringLiteral("Sachkontenlaenge"),
        QStringLiteral("Kontenrahmen"),     QStringLiteral("Unternehmer"),
        QStringLiteral("Konto_Auszahlung"), QStringLiteral("Konto_Rechnung"),
        QStringLiteral("KOST_Laenge")};
    return n;
}

// Zero-padded day and month: tag 1, monat 7 gives "01.07.", which parse_wj accepts back.
QString wj_text(const DatevSettings& s) {
    return QStringLiteral("%1.%2.")
        .arg(s.wj_tag, 2, 10, QLatin1Char('0'))
        .arg(s.wj_monat, 2, 10, QLatin1Char('0'));
}

// "1.7.", "01.07" or "01.07." of any year; 29 February never starts a fiscal year.
bool parse_wj(const QString& text, int& tag, int& monat) {
    // One trailing dot is dropped before splitting, so "01.07." and "01.07" both give exactly two
    // parts, while "1.7.2020" gives three and is refused.
    QString t = text.trimmed();
    if (t.endsWith(u'.'))
        t.chop(1);
    const QStringList parts = t.split(u'.');
    if (parts.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    const int d = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2);
    // The check uses 2001, which is not a leap year, so "29.02" fails, as does "31.04". The month
    // is tested first so that a bad month fails before the day is tried. On failure, tag and monat
    // keep their old values.
    if (!ok1 || !ok2 || !QDate(2001, m, 1).isValid() || !QDate(2001, m, d).isValid())
        return false;
    tag = d;
    monat = m;
    return true;
}

// `out` changes only on success.
bool parse_int(const QString& text, int& out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// An empty account is accepted, since it means default or none. With length 4, "70001" passes,
// while "700012" and "12a" fail, and the message names 5 places.
QString account_problem(const QString& account, int length, const QString& what) {
    bool digits = !account.isEmpty();
    for (QChar c : account)
        digits = digits && c >= u'0' && c <= u'9';
    // A person account (a creditor per traveller) may be one digit longer than the G/L ones.
    if (!account.isEmpty() && (!digits || account.size() > length + 1))
        return QStringLiteral("Das Konto für %1 darf nur aus Ziffern bestehen und höchstens %2 "
                              "Stellen haben.")
            .arg(what)
            .arg(length + 1);
    return {};
}

} // namespace

// A set account is returned as it stands. Only the built-in defaults depend on unternehmer and the
// chart.
QString payout_account(const DatevSettings& s) {
    if (!s.konto_auszahlung.isEmpty())
        return s.konto_auszahlung;
    if (s.unternehmer)
        return s.skr04 ? QStringLiteral("2180") : QStringLiteral("1890");
    return s.skr04 ? QStringLiteral("3790") : QStringLiteral("1755");
}

// The row is found by the user number in the Mandant column, not by the mandant setting.
DatevSettings load_datev_settings(DataModule& dm, int user) {
    DatevSettings s;
    const QString path = dm.side_table_path(SideTable::DatevEinstellungen);
    if (!dm.engine.exists(path))
        return s;
    Cursor c(dm.engine);
    c.set_path(path);
    c.set_filter(QStringLiteral("Mandant = %1").arg(user));
    c.open();
    if (c.is_empty())
        return s;
    c.first();
    s.berater = c.as_int(u"Beraternummer");
    s.mandant = c.as_int(u"Mandantennummer");
    // An unreadable stored value leaves the default 1 January, because the return value is
    // ignored.
    parse_wj(c.value(u"WJ_Beginn").toString(), s.wj_tag, s.wj_monat);
    // Only a non-null column replaces the defaults 4 and 8.
    if (!c.is_null(u"Sachkontenlaenge"))
        s.sachkontenlaenge = c.as_int(u"Sachkontenlaenge");
    // Any text other than exactly "SKR04" reads as SKR03.
    s.skr04 = c.value(u"Kontenrahmen").toString() == QLatin1String("SKR04");
    s.unternehmer = c.as_bool(u"Unternehmer");
    s.konto_auszahlung = c.value(u"Konto_Auszahlung").toString();
    s.konto_rechnung = c.value(u"Konto_Rechnung").toString();
    if (!c.is_null(u"KOST_Laenge"))
        s.kost_laenge = c.as_int(u"KOST_Laenge");
    return s;
}

// The first store for a user appends a row carrying the user number. Later stores edit the first
// matching row.
void store_datev_settings(DataModule& dm, int user, const DatevSettings& s) {
    Cursor c(dm.engine);
    c.set_path(dm.ensure_side_table(SideTable::DatevEinstellungen));
    c.set_filter(QStringLiteral("Mandant = %1").arg(user));
    c.open();
    if (c.is_empty()) {
        c.append();
        c.set_value(u"Mandant", user);
    } else {
        c.first();
        c.edit();
    }
    // Zero numbers and empty texts are written as null.
    auto number = [](int v) { return v ? QVariant(v) : QVariant(); };
    auto text = [](const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); };
    c.set_value(u"Beraternummer", number(s.berater));
    c.set_value(u"Mandantennummer", number(s.mandant));
    c.set_value(u"WJ_Beginn", wj_text(s));
    c.set_value(u"Sachkontenlaenge", s.sachkontenlaenge);
    c.set_value(u"Kontenrahmen", s.skr04 ? QStringLiteral("SKR04") : QStringLiteral("SKR03"));
    c.set_value(u"Unternehmer", s.unternehmer);
    c.set_value(u"Konto_Auszahlung", text(s.konto_auszahlung));
    c.set_value(u"Konto_Rechnung", text(s.konto_rechnung));
    c.set_value(u"KOST_Laenge", s.kost_laenge);
    // A failed post throws DbError with a German message.
    if (!c.post())
        throw DbError(QStringLiteral("Die DATEV-Einstellungen wurden nicht gespeichert."));
}

// The key is matched case-insensitively against names(). Its position selects the case, and a name
// that is not found gives names().size(), 9, which falls to default. The value is trimmed before
// parsing.
QString set_datev_value(DatevSettings& s, const QString& key, const QString& value) {
    const QString v = value.trimmed();
    const int which = int(
        std::find_if(names().begin(), names().end(),
                     [&](const QString& n) { return n.compare(key, Qt::CaseInsensitive) == 0; }) -
        names().begin());
    switch (which) {
    case 0:
        if (!parse_int(v, s.berater) || s.berater < 1001 || s.berater > 9999999)
            return QStringLiteral("Die Beraternummer muss zwischen 1001 und 9999999 liegen.");
        return {};
    case 1:
        if (!parse_int(v, s.mandant) || s.mandant < 1 || s.mandant > 99999)
            return QStringLiteral("Die Mandantennummer muss zwischen 1 und 99999 liegen.");
        return {};
    case 2:
        if (!parse_wj(v, s.wj_tag, s.wj_monat))
            return QStringLiteral("Der Beginn des Wirtschaftsjahres ist als Tag und Monat "
                                  "anzugeben (TT.MM.).");
        return {};
    case 3:
        if (!parse_int(v, s.sachkontenlaenge) || s.sachkontenlaenge < 4 || s.sachkontenlaenge > 8)
            return QStringLiteral("Die Sachkontenlänge muss zwischen 4 und 8 liegen.");
        return {};
    case 4:
        if (v.compare(u"SKR03", Qt::CaseInsensitive) == 0)
            s.skr04 = false;
        else if (v.compare(u"SKR04", Qt::CaseInsensitive) == 0)
            s.skr04 = true;
        else
            return QStringLiteral("Der Kontenrahmen muss SKR03 oder SKR04 sein.");
        return {};
    case 5: {
        const QString l = v.toLower();
        if (l == u"ja" || l == u"true" || l == u"1")
            s.unternehmer = true;
        else if (l == u"nein" || l == u"false" || l == u"0")
            s.unternehmer = false;
        else
            return QStringLiteral("Unternehmer ist mit Ja oder Nein anzugeben.");
        return {};
    }
    // Accounts are taken as any text here. check_datev_settings validates them against
    // sachkontenlaenge.
    case 6:
        s.konto_auszahlung = v;
        return {};
    case 7:
        s.konto_rechnung = v;
        return {};
    case 8:
        if (!parse_int(v, s.kost_laenge) || s.kost_laenge < 0 || s.kost_laenge > 36)
            return QStringLiteral("Die Länge der Kostenstelle muss zwischen 0 und 36 liegen.");
        return {};
    default:
        return QStringLiteral("Unbekannte DATEV-Einstellung '%1'.").arg(key);
    }
}

// Only the two accounts are checked here, the payout account first, and the first problem found is
// returned. Other ranges are enforced by set_datev_value.
QString check_datev_settings(const DatevSettings& s) {
    QString p =
        account_problem(s.konto_auszahlung, s.sachkontenlaenge, QStringLiteral("die Auszahlung"));
    if (p.isEmpty())
        p = account_problem(s.konto_rechnung, s.sachkontenlaenge,
                            QStringLiteral("auf Rechnung bezahlte Belege"));
    return p;
}

// Konto_Auszahlung lists payout_account(s), so an unset one shows the chart default. Feeding these
// lines back through set_datev_value would store that default explicitly. Konto_Rechnung stays
// empty when unset.
QStringList datev_settings_lines(const DatevSettings& s) {
    const QStringList values{s.berater ? QString::number(s.berater) : QString(),
                             s.mandant ? QString::number(s.mandant) : QString(),
                             wj_text(s),
                             QString::number(s.sachkontenlaenge),
                             s.skr04 ? QStringLiteral("SKR04") : QStringLiteral("SKR03"),
                             s.unternehmer ? QStringLiteral("Ja") : QStringLiteral("Nein"),
                             payout_account(s),
                             s.konto_rechnung,
                             QString::number(s.kost_laenge)};
    QStringList lines;
    for (int i = 0; i < names().size(); ++i)
        lines << names()[i] + u'=' + values[i];
    return lines;
}

} // namespace velunda
