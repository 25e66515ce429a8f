#include "datev_format.h"

namespace velunda::datev {

namespace {

// Line 2 of every Buchungsstapel of format version 13, as DATEV's own sample file has it.
const char* const kHeadings =
    "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz;Kurs;Basis-Umsatz;"
    "WKZ Basis-Umsatz;Konto;Gegenkonto (ohne BU-Schlüssel);BU-Schlüssel;Belegdatum;"
    "Belegfeld 1;Belegfeld 2;Skonto;Buchungstext;Postensperre;Diverse Adressnummer;"
    "Geschäftspartnerbank;Sachverhalt;Zinssperre;Beleglink;Beleginfo - Art 1;"
    "Beleginfo - Inhalt 1;Beleginfo - Art 2;Beleginfo - Inhalt 2;Beleginfo - Art 3;"
    "Beleginfo - Inhalt 3;Beleginfo - Art 4;Beleginfo - Inhalt 4;Beleginfo - Art 5;"
    "Beleginfo - Inhalt 5;Beleginfo - Art 6;Beleginfo - Inhalt 6;Beleginfo - Art 7;"
    "Beleginfo - Inhalt 7;Beleginfo - Art 8;Beleginfo - Inhalt 8;KOST1 - Kostenstelle;"
    "KOST2 - Kostenstelle;Kost-Menge;EU-Land u. UStID (Bestimmung);"
    "EU-Steuersatz (Bestimmung);Abw. Versteuerungsart;Sachverhalt L+L;Funktionsergänzung L+L;"
    "BU 49 Hauptfunktionstyp;BU 49 Hauptfunktionsnummer;BU 49 Funktionsergänzung;"
    "Zusatzinformation - Art 1;Zusatzinformation- Inhalt 1;Zusatzinformation - Art 2;"
    "Zusatzinformation- Inhalt 2;Zusatzinformation - Art 3;Zusatzinformation- Inhalt 3;"
    "Zusatzinformation - Art 4;Zusatzinformation- Inhalt 4;Zusatzinformation - Art 5;"
    "Zusatzinformation- Inhalt 5;Zusatzinformation - Art 6;Zusatzinformation- Inhalt 6;"
    "Zusatzinformation - Art 7;Zusatzinformation- Inhalt 7;Zusatzinformation - Art 8;"
    "Zusatzinformation- Inhalt 8;Zusatzinformation - Art 9;Zusatzinformation- Inhalt 9;"
    "Zusatzinformation - Art 10;Zusatzinformation- Inhalt 10;Zusatzinformation - Art 11;"
    "Zusatzinformation- Inhalt 11;Zusatzinformation - Art 12;Zusatzinformation- Inhalt 12;"
    "Zusatzinformation - Art 13;Zusatzinformation- Inhalt 13;Zusatzinformation - Art 14;"
    "Zusatzinformation- Inhalt 14;Zusatzinformation - Art 15;Zusatzinformation- Inhalt 15;"
    "Zusatzinformation - Art 16;Zusatzinformation- Inhalt 16;Zusatzinformation - Art 17;"
    "Zusatzinformation- Inhalt 17;Zusatzinformation - Art 18;Zusatzinformation- Inhalt 18;"
    "Zusatzinformation - Art 19;Zusatzinformation- Inhalt 19;Zusatzinformation - Art 20;"
    "Zusatzinformation- Inhalt 20;Stück;Gewicht;Zahlweise;Forderungsart;Veranlagungsjahr;"
    "Zugeordnete Fälligkeit;Skontotyp;Auftragsnummer;Buchungstyp;USt-Schlüssel (Anzahlungen);"
    "EU-Land (Anzahlungen);Sachverhalt L+L (Anzahlungen);EU-Steuersatz (Anzahlungen);"
    "Erlöskonto (Anzahlungen);Herkunft-Kz;Buchungs GUID;KOST-Datum;SEPA-Mandatsreferenz;"
    "Skontosperre;Gesellschaftername;Beteiligtennummer;Identifikationsnummer;Zeichnernummer;"
    "Postensperre bis;Bezeichnung SoBil-Sachverhalt;Kennzeichen SoBil-Buchung;Festschreibung;"
    "Leistungsdatum;Datum Zuord. Steuerperiode;Fälligkeit;Generalumkehr (GU);Steuersatz;Land;"
    "Abrechnungsreferenz;BVV-Position;EU-Land u. UStID (Ursprung);EU-Steuersatz (Ursprung);"
    "Abw. Skontokonto";

// Eight-digit date for the header's fiscal-year start and period; an invalid QDate gives an empty
// field.
QString date8(const QDate& d) {
    return d.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// A CR LF pair is first turned into one blank, so a Windows line break becomes a single space
// rather than two. Every remaining character below 0x20, and DEL, then becomes a blank, and inner
// quotes are doubled last. For example, a"b CR LF c becomes "a""b c".
QString text(const QString& s) {
    QString t;
    t.reserve(s.size() + 2);
    QString one_line = s;
    one_line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar c : one_line)
        t += c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u' ') : c; // no line breaks
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// The cut happens before quoting, so the limit counts content characters only. text("ab\"c", 3)
// keeps ab", doubles the quote and returns "ab""" (6 characters).
QString text(const QString& s, int max_length) {
    return text(s.left(max_length));
}

QString amount(Money m) {
    return m.text(2);
}

// Rows carry no year, only day and month. The year is read against the header's von/bis, which is
// why a Header stays within one calendar year.
QString ttmm(const QDate& d) {
    return d.toString(QStringLiteral("ddMM"));
}

// The filter runs before the cut, so dropped characters do not use up the 36. "Beleg Nr. 17/ä"
// becomes "BelegNr17/": blanks, the dot and ä are removed, and the slash is kept.
QString belegfeld(const QString& s) {
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
            QStringView(u"$&%*+-/").contains(c))
            out += c;
    }
    return out.left(36);
}

// A number already as long as `length`, or longer, is returned unchanged.
QString account(const QString& number, int length) {
    // DATEV lengthens a shorter G/L account with zeros on the right (1200 is 12000 in a
    // client with five digits).
    return number.size() < length ? number.leftJustified(length, u'0') : number;
}

// The position of each field is its meaning: inserting or removing an entry shifts every later
// field. Quoted fields go through text(). Numbers and empty QString() fields stay bare, while
// text(QString()) gives "". The creation stamp includes milliseconds, and the Kontenrahmen field
// is "04" or "03" according to skr04.
QString header_line(const Header& h) {
    const QStringList f{text(QStringLiteral("EXTF")),
                        QStringLiteral("700"),
                        QStringLiteral("21"),
                        text(QStringLiteral("Buchungsstapel")),
                        QStringLiteral("13"),
                        h.created.toString(QStringLiteral("yyyyMMddHHmmsszzz")),
                        QString(),
                        text(QStringLiteral("RE")),
                        text(QString()),
                        text(QString()),
                        QString::number(h.berater),
                        QString::number(h.mandant),
                        date8(h.wj_beginn),
                        QString::number(h.sachkontenlaenge),
                        date8(h.von),
                        date8(h.bis),
                        text(h.bezeichnung, 30),
                        text(QString()),
                        QStringLiteral("1"),
                        QStringLiteral("0"),
                        QStringLiteral("0"), // not locked: the adviser checks first
                        text(QStringLiteral("EUR")),
                        QString(),
                        text(QString()),
                        QString(),
                        QString(),
                        text(h.skr04 ? QStringLiteral("04") : QStringLiteral("03")),
                        QString(),
                        QString(),
                        text(QString()),
                        text(QString())};
    return f.join(u';');
}

// The literal contains umlauts (Schlüssel, Stück), so it is decoded as UTF-8 into a QString.
QString headings_line() {
    return QString::fromUtf8(kHeadings);
}

// The row starts as kColumns empty strings, so every row has all 125 fields and unset columns stay
// empty between separators. The indexes are zero-based positions in kHeadings: 0 Umsatz, 1
// Soll/Haben, 2 WKZ, 6 Konto, 7 Gegenkonto, 8 BU-Schlüssel, 9 Belegdatum, 10 Belegfeld 1, 13
// Buchungstext, 20–35 the eight Beleginfo pairs, 36 KOST1 and 113 Festschreibung.
QString row_line(const Row& r) {
    QStringList f(kColumns);
    f[0] = amount(r.betrag);
    f[1] = text(r.haben ? QStringLiteral("H") : QStringLiteral("S"));
    f[2] = text(QStringLiteral("EUR"));
    // Accounts are written bare and unchanged; their length must already match the header's
    // sachkontenlaenge.
    f[6] = r.konto;
    f[7] = r.gegenkonto;
    f[8] = text(r.bu);
    f[9] = ttmm(r.belegdatum);
    f[10] = text(belegfeld(r.belegfeld1));
    f[13] = text(r.buchungstext, 60);
    // Art and Inhalt always come together; a pair without content is left out.
    int slot = 0;
    // `slot` counts only pairs that were written, so a blank Inhalt uses no slot. With
    // [(A,""),(B,"x"),(C,"y")], B lands in columns 20/21 and C in 22/23. Once 8 pairs are filled,
    // the rest are skipped.
    for (const auto& [art, inhalt] : r.beleginfo) {
        if (inhalt.trimmed().isEmpty() || slot == 8)
            continue;
        f[20 + 2 * slot] = text(art, 20);
        f[21 + 2 * slot] = text(inhalt, 210);
        ++slot;
    }
    f[36] = text(r.kost1);
    // Each row is marked not locked, matching the header's 0.
    f[113] = QStringLiteral("0");
    return f.join(u';');
}

} // namespace velunda::datev
