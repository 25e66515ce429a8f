// The pieces of the export file format: Windows-1252, field texts, checksums, line breaks.

#include "base.h"
#include "cp1252.h"
#include "rdt_format.h"

#include <QBuffer>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <random>

using namespace velunda;

class TestRdtFormat : public QObject {
    Q_OBJECT

private slots:
    // Every byte value survives decode and then encode, 0x80 stands for the euro sign, and
    // characters outside the set become question marks.
    void cp1252_round_trip_and_unmappable() {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        QCOMPARE(cp1252::encode(cp1252::decode(all)), all);
        QCOMPARE(cp1252::decode("\x80"), QString(QChar(0x20AC)));
        QCOMPARE(cp1252::encode(u"€ äöüß „x“ – ™"),
                 QByteArray("\x80 \xE4\xF6\xFC\xDF \x84x\x93 \x96 \x99"));
        // Outside the set: one "?" per character, also for one beyond the 16-bit range.
        QCOMPARE(cp1252::encode(u"Ł→\U0001F600."), QByteArray("???."));
        // A lone surrogate also gives a single question mark.
        QCOMPARE(cp1252::encode(QString(QChar(0xD800))), QByteArray("?"));
    }

    void reading_lines() {
        // Input mixing CRLF, a lone CR, a lone LF, a 5001-character line, an empty line and a last
        // line with no break after it.
        QByteArray text("eins\r\nzwei\rdrei\n\x80" + QByteArray(5000, 'x') + "\r\n\r\nletzte");
        QBuffer b(&text);
        QVERIFY(b.open(QIODevice::ReadOnly));
        QString line;
        QStringList got;
        // read_line returns Line while it delivers text, and the loop stops at End or TooLong.
        while (cp1252::read_line(b, line, 6000) == cp1252::LineResult::Line)
            got << line;
        // CRLF and a lone LF end a line while a lone CR stays in the text, and the last line
        // counts though no break follows it.
        QCOMPARE(got, (QStringList{"eins", "zwei\rdrei", QStringLiteral("€") + QString(5000, u'x'),
                                   "", "letzte"}));
        // After the last line the reader reports End.
        QCOMPARE(cp1252::read_line(b, line, 6000), cp1252::LineResult::End);
        // Read again with a limit of 4000: the first two lines pass, and the third, 5001
        // characters long, comes back as TooLong.
        b.seek(0);
        cp1252::read_line(b, line, 4000);
        cp1252::read_line(b, line, 4000);
        QCOMPARE(cp1252::read_line(b, line, 4000), cp1252::LineResult::TooLong);
    }

    // Each row gives the field type, a value and the text field_text must produce; field_texts
    // then reads that text back.
    void field_texts_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        using F = FieldType;
        QTest::newRow("integer") << int(F::Integer) << QVariant(-42) << "-42";
        // Currency uses a decimal comma, only the digits it needs, and no decimals for a whole
        // number.
        QTest::newRow("currency shortest") << int(F::Currency) << QVariant(12.5) << "12,5";
        QTest::newRow("currency whole") << int(F::Currency) << QVariant(100.0) << "100";
        QTest::newRow("no grouping") << int(F::Float) << QVariant(1234567.25) << "1234567,25";
        // The row's tag names 15 digits, and 0.1 + 0.2 prints as 0,3 rather than its full binary
        // expansion.
        QTest::newRow("15 digits") << int(F::Float) << QVariant(0.1 + 0.2) << "0,3";
        QTest::newRow("four decimals") << int(F::Currency) << QVariant(0.0001) << "0,0001";
        QTest::newRow("true") << int(F::Logical) << QVariant(true) << "True";
        QTest::newRow("false") << int(F::Logical) << QVariant(false) << "False";
        QTest::newRow("date") << int(F::Date) << QVariant(QDate(2026, 3, 2)) << "02.03.2026";
        // Seconds are dropped, so the round trip compares against 08:05.
        QTest::newRow("time") << int(F::Time) << QVariant(QTime(8, 5, 30)) << "08:05";
        QTest::newRow("date-time")
            << int(F::DateTime) << QVariant(QDateTime(QDate(2026, 1, 31), QTime(17, 45)))
            << "31.01.2026 17:45";
        // At midnight only the date is written.
        QTest::newRow("midnight") << int(F::DateTime)
                                  << QVariant(QDateTime(QDate(2026, 1, 31), QTime(0, 0)))
                                  << "31.01.2026";
        QTest::newRow("string") << int(F::String) << QVariant(QStringLiteral("a|b")) << "a|b";
        // An empty QVariant becomes an empty text for both currency and string.
        QTest::newRow("empty currency") << int(F::Currency) << QVariant() << "";
        QTest::newRow("empty string") << int(F::String) << QVariant() << "";
    }

    void field_texts() {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // FieldType travels through the data table as an int and is cast back here.
        QCOMPARE(rdt::field_text(FieldType(type), value), text);
        // And back; a time keeps only hours and minutes.
        QVariant back;
        QVERIFY(rdt::parse_field_text(FieldType(type), text, back));
        if (FieldType(type) == FieldType::Float || FieldType(type) == FieldType::Currency)
            QCOMPARE(back.toDouble(), value.toDouble()); // fuzzy: 0,3 for 0.1 + 0.2
        else if (FieldType(type) == FieldType::Time)
            QCOMPARE(back.toTime(), QTime(8, 5));
        else
            QCOMPARE(back.toString(), value.toString());
    }

    // Texts that parse_field_text must refuse, each close in shape to a valid one.
    void unreadable_texts_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        using F = FieldType;
        QTest::newRow("grouped number") << int(F::Currency) << "1.234,5";
        QTest::newRow("letters") << int(F::Float) << "12x";
        QTest::newRow("integer fraction") << int(F::Integer) << "1,5";
        // 99999999999 lies above the 32-bit int maximum of 2147483647.
        QTest::newRow("huge integer") << int(F::Integer) << "99999999999";
        QTest::newRow("logical") << int(F::Logical) << "ja";
        // 31 February does not exist, so a date with the right shape is still refused.
        QTest::newRow("date") << int(F::Date) << "31.02.2026";
        QTest::newRow("time") << int(F::Time) << "25:00";
        QTest::newRow("date-time") << int(F::DateTime) << "01.01.2026 xx";
    }

    void unreadable_texts() {
        QFETCH(int, type);
        QFETCH(QString, text);
        QVariant v;
        QVERIFY(!rdt::parse_field_text(FieldType(type), text, v));
    }

    // Plain numbers are read by a short way; every text must read as the locale reads it.
    void numbers_read_as_the_locale_reads_them() {
        QLocale de(QLocale::German, QLocale::Germany);
        // The reference locale neither writes nor accepts group separators, in line with the
        // grouped-number row being refused.
        de.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        // Hand-picked cases: signs, leading zeros, a missing digit before or after the comma, a
        // point, exponents, doubled or spaced signs, trailing junk, grouping, very long digit runs
        // and a non-Latin digit.
        QStringList texts{"0",
                          "-0",
                          "7",
                          "-12",
                          "0,25",
                          "12,345",
                          "1,5",
                          "007",
                          "0,",
                          ",5",
                          "-,5",
                          "1,2,3",
                          "1.5",
                          "1e3",
                          "1,5e2",
                          "+3",
                          "- 3",
                          "--3",
                          "12,3x",
                          "1.234,5",
                          "99999999999999999999,123456789",
                          "0,1",
                          "123456789012345678901234567890123",
                          "-0,0001",
                          "٣"};
        // A fixed seed makes the 20000 random texts the same on every run; each has 0 to 6
        // decimals and lies within ±1e7.
        std::mt19937 rng(7);
        for (int i = 0; i < 20000; ++i) {
            const double v = std::uniform_real_distribution<double>(-1e7, 1e7)(rng);
            const int decimals = int(rng() % 7);
            texts << de.toString(std::round(v * std::pow(10, decimals)) / std::pow(10, decimals),
                                 'f', decimals);
        }
        for (const QString& t : texts) {
            bool ok = false;
            const double expected = de.toDouble(t, &ok);
            QVariant v;
            const bool read = rdt::parse_field_text(FieldType::Currency, t, v);
            // A text must be read exactly when the locale reads it to a finite number, so texts
            // the locale turns into infinity must be refused too.
            QVERIFY2(read == (ok && std::isfinite(expected)), qPrintable(t));
            if (read)
                QVERIFY2(std::memcmp(&expected, v.constData(), sizeof(double)) == 0, qPrintable(t));
        }
    }

    // get_checksum appends the byte \xB0 and then the checksum as a decimal number.
    void checksum_and_breaks() {
        // Seed 0xA5 ^ 'A' (0x41) = 0xE4 = 228.
        QByteArray line("A");
        rdt::get_checksum(line);
        QCOMPARE(line, QByteArray("A\xB0"
                                  "228"));
        // An empty input yields the seed itself.
        QCOMPARE(rdt::checksum(QByteArray()), rdt::kChecksumSeed);
        // CRLF, a lone CR and a lone LF all become °#, while escape_breaks leaves a bar alone.
        QCOMPARE(rdt::escape_breaks(QStringLiteral("a\r\nb\rc\nd|")),
                 QStringLiteral("a°#b°#c°#d|"));
        // Unescaping turns °# into CRLF and keeps a ° that has no # after it.
        QCOMPARE(rdt::unescape_breaks(QStringLiteral("a°#b°c")), QStringLiteral("a\r\nb°c"));
        // escape_value swaps every bar for a slash, doubled bars included.
        QCOMPARE(rdt::escape_value(QStringLiteral("x|y||")), QStringLiteral("x/y//"));
        // Values are split at bars, an empty value between two bars is kept, and the part after
        // the last bar, here °123, is not returned.
        QCOMPARE(rdt::split_values(u"a||b|°123"), (QStringList{"a", "", "b"}));
        // A text without any bar gives no values at all.
        QCOMPARE(rdt::split_values(u"no bar"), QStringList());
        QCOMPARE(rdt::header_line(), QStringLiteral("[Velunda Reisekosten ReiseDaten Export]"));
    }
};

QTEST_GUILESS_MAIN(TestRdtFormat)
#include "tst_rdt_format.moc"
