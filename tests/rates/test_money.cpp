/*
 * Checks the exact-number type Num and the Money type. Num holds an exact fraction until a result
 * no longer fits, and then it carries an approximation. Money stores amounts in ten-thousandths of
 * a unit. Rounding to whole units or to cents breaks ties to the even neighbour. Each data-driven
 * slot has a _data method that fills named columns, and its test method fetches one row per run.
 * Most cases trace a value through Num arithmetic, round_div100 or Money::of and compare the
 * printed text, so the decimal comma and the rounding rule are checked together; the last case
 * compares the fast double conversion with the digits std::to_chars writes, for tens of thousands
 * of values.
 */
#include "money.h"

#include <QtTest>
#include <charconv>
#include <random>

using namespace velunda;

// Registers Money with Qt's meta-type system so that a QVariant and a QTest data column can hold
// it.
Q_DECLARE_METATYPE(velunda::Money)

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void round_ties_to_even_data();
    void round_ties_to_even();
    void contained_vat_decides_the_tie_exactly();
    void float_factor_counts_with_its_binary_value_data();
    void float_factor_counts_with_its_binary_value();
    void money_of_a_computed_value_data();
    void money_of_a_computed_value();
    void ceil_to_whole_units_data();
    void ceil_to_whole_units();
    void text_data();
    void text();
    void division_by_zero_is_refused();
    void huge_operands_stay_close();
    void a_double_counts_as_its_shortest_decimal();
};

// Each row is a fraction p/q and the integer round_half_even must return. Ties go to the even
// neighbour on both sides of zero, so -0,5 gives 0 and -2,5 gives -2. Values off the tie, such as
// 2,4999 or 2,5001, go to the nearer integer.
void TestMoney::round_ties_to_even_data() {
    QTest::addColumn<long long>("p");
    QTest::addColumn<long long>("q");
    QTest::addColumn<long long>("rounded");
    QTest::newRow("0,5") << 1LL << 2LL << 0LL;
    QTest::newRow("1,5") << 3LL << 2LL << 2LL;
    QTest::newRow("2,5") << 5LL << 2LL << 2LL;
    QTest::newRow("-0,5") << -1LL << 2LL << 0LL;
    QTest::newRow("-1,5") << -3LL << 2LL << -2LL;
    QTest::newRow("-2,5") << -5LL << 2LL << -2LL;
    QTest::newRow("2,4999") << 24999LL << 10000LL << 2LL;
    QTest::newRow("2,5001") << 25001LL << 10000LL << 3LL;
    QTest::newRow("-2,6") << -26LL << 10LL << -3LL;
    // 29970/20 is 1498,5, the same tie that float_factor_counts_with_its_binary_value meets as
    // 9,99 × 150.
    QTest::newRow("1498,5") << 29970LL << 20LL << 1498LL;
}

void TestMoney::round_ties_to_even() {
    QFETCH(long long, p);
    QFETCH(long long, q);
    QFETCH(long long, rounded);
    QCOMPARE(round_half_even(Num::ratio(p, q)), rounded);
}

void TestMoney::contained_vat_decides_the_tie_exactly() {
    // 20 % VAT contained in 0,27 is 0,045: a naive double expression gives 0,05.
    const Num b = Money::of(0.27).num();
    const Num r = Num::of(20.0);
    // The VAT contained in a gross amount b at rate r is b − b·100/(r+100), scaled by 100 so that
    // round_div100 rounds it to cents: 0,27 − 0,225 = 0,045, times 100 is 4,5, which ties down to
    // the even 4 and prints as 0,04.
    const Money v = round_div100((b - b * 100 / (r + 100)) * 100);
    QCOMPARE(v.text(), QStringLiteral("0,04"));
    // 19 % in 59,50 is 9,50.
    const Num b2 = Money::of(59.5).num();
    // 59,5 · 100/119 is exactly 50, so the contained 9,5 is no tie and prints as 9,50.
    QCOMPARE(round_div100((b2 - b2 * 100 / (Num::of(19.0) + 100)) * 100).text(),
             QStringLiteral("9,50"));
}

// Each row gives an amount, a rate whose hundredfold is taken as a float, and the text that amount
// × factor must round to in cents.
void TestMoney::float_factor_counts_with_its_binary_value_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("eurokurs");
    QTest::addColumn<QString>("twin");
    // 9,99 x 150 = 1498,5 rounds to the even 1498.
    QTest::newRow("tie to even") << 9.99 << 1.5 << QStringLiteral("14,98");
    // 9,97 × 150 = 1495,5 is a tie, and it goes up to the even 1496.
    QTest::newRow("tie up") << 9.97 << 1.5 << QStringLiteral("14,96");
    // 195,583 as a float is 195,58299..., so 10 x f = 1955,8299... rounds to 1956.
    QTest::newRow("DM") << 10.0 << 1.95583 << QStringLiteral("19,56");
    // 0,30 × f is about 58,67, so it rounds to 59 and prints as 0,59.
    QTest::newRow("DM 0,30") << 0.30 << 1.95583 << QStringLiteral("0,59");
}

void TestMoney::float_factor_counts_with_its_binary_value() {
    QFETCH(double, amount);
    QFETCH(double, eurokurs);
    QFETCH(QString, twin);
    // The factor is made a float on purpose, and Num::exact keeps that float's binary value
    // instead of a short decimal.
    const float f = float(eurokurs * 100);
    QCOMPARE(round_div100(Money::of(amount).num() * Num::exact(f)).text(), twin);
    // The float nearest 0,1 is not 1/10, while Num::of on a double takes its shortest decimal,
    // which is exactly 1/10.
    QVERIFY(Num::exact(0.1f) != Num::of(0.1));
    QVERIFY(Num::of(0.1) == Num::ratio(1, 10));
}

void TestMoney::money_of_a_computed_value_data() {
    QTest::addColumn<long long>("p");
    QTest::addColumn<long long>("q");
    QTest::addColumn<long long>("units");
    // Money keeps four decimals, so 1/3 becomes 3333 units. The tie rows sit in the fifth decimal:
    // 1,00005 goes down to the even 10000, 1,00015 goes up to 10002, and the negative tie mirrors
    // it.
    QTest::newRow("a third") << 1LL << 3LL << 3333LL;
    QTest::newRow("tie down") << 100005LL << 100000LL << 10000LL; // 1,00005
    QTest::newRow("tie up") << 100015LL << 100000LL << 10002LL;   // 1,00015
    QTest::newRow("negative tie") << -100015LL << 100000LL << -10002LL;
}

void TestMoney::money_of_a_computed_value() {
    QFETCH(long long, p);
    QFETCH(long long, q);
    QFETCH(long long, units);
    QCOMPARE(Money::of(Num::ratio(p, q)).raw(), units);
}

// ceil rounds up to the next whole unit. Whole amounts and zero stay as they are, and one
// ten-thousandth above a whole amount already forces the next unit.
void TestMoney::ceil_to_whole_units_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("ceiled");
    QTest::newRow("12,50") << 12.5 << QStringLiteral("13,00");
    QTest::newRow("24,00") << 24.0 << QStringLiteral("24,00");
    QTest::newRow("12,0001") << 12.0001 << QStringLiteral("13,00");
    QTest::newRow("0") << 0.0 << QStringLiteral("0,00");
}

void TestMoney::ceil_to_whole_units() {
    QFETCH(double, amount);
    QFETCH(QString, ceiled);
    QCOMPARE(Money::of(amount).ceil().text(), ceiled);
}

// units are ten-thousandths. text(decimals) rounds them half to even and writes a decimal comma
// with no thousands separator, as 12345000 giving 1234,50 shows.
void TestMoney::text_data() {
    QTest::addColumn<long long>("units");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouping") << 12345000LL << 2 << QStringLiteral("1234,50");
    QTest::newRow("not a tie") << 135LL << 2 << QStringLiteral("0,01");
    // 250 units is 0,025, a tie that goes down to the even 0,02. 350 units is 0,035 and goes up to
    // 0,04. 135 units is 0,0135, not a tie, so it gives 0,01.
    QTest::newRow("tie down") << 250LL << 2 << QStringLiteral("0,02");
    QTest::newRow("tie up") << 350LL << 2 << QStringLiteral("0,04");
    QTest::newRow("negative") << -5000LL << 2 << QStringLiteral("-0,50");
    // -50 units rounds to zero and is written without a minus sign.
    QTest::newRow("tiny negative") << -50LL << 2 << QStringLiteral("0,00");
    QTest::newRow("whole") << 70000LL << 0 << QStringLiteral("7");
}

void TestMoney::text() {
    QFETCH(long long, units);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(Money::units(units).text(decimals), text);
}

void TestMoney::division_by_zero_is_refused() {
    // A default-constructed Num used as divisor must throw std::domain_error.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Num(5) / Num());
}

void TestMoney::huge_operands_stay_close() {
    // Seventeen digits each: the exact product does not fit, the approximation takes over.
    const Num a = Num::of(1.0 / 3.0), b = Num::of(2.0 / 3.0), c = Num::of(1.0 / 7.0);
    // The result must be flagged inexact, yet its approximation stays within 1e-15 of 2/63. As
    // Money it must round to 317 units, which is 0,0317.
    const Num p = a * b * c;
    QVERIFY(!p.is_exact());
    QVERIFY(std::abs(double(p.approx()) - 2.0 / 63.0) < 1e-15);
    QCOMPARE(Money::of(p).raw(), 317LL); // 0,031746...
}

namespace {

// The shortest decimal that reads back as d, from its written digits.
Num written(double d) {
    // std::to_chars with fixed format and no precision writes the shortest digits that read back
    // as d, without an exponent.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    const QString text = QString::fromLatin1(buf, int(r.ptr - buf));
    const qsizetype dot = text.indexOf(u'.');
    // The count of digits after the dot sets the denominator. For example, 123.456789 has six
    // decimals, so its digits 123456789 are divided by 10^6.
    const int decimals = dot < 0 ? 0 : int(text.size() - dot - 1);
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Removing the dot keeps the sign in the digit string, so -19.99 becomes -1999/100.
    return Num::ratio(QString(text).remove(u'.').toLongLong(), scale);
}

} // namespace

// Amounts of up to four decimals take a short way; it must give what the digits give, also for
// sums that are not quite such a value (0,1 + 0,2) and near the limits of the short way.
void TestMoney::a_double_counts_as_its_shortest_decimal() {
    // A fixed seed makes every run check the same values.
    std::mt19937_64 rng(42);
    std::vector<double> values{0.0,     -0.0,          0.1 + 0.2,      1e-5,       123.456789,
                               0.00005, 99999999999.9, 100000000000.5, -19.99,     1.0 / 3.0,
                               2.675,   0.0001,        -0.00015,       4503.59999, 1e10 + 0.0001};
    for (int i = 0; i < 20000; ++i) {
        // n lies in [-10^9, 10^9] and k picks 0 to 6 decimals. Each pass adds n/10^k and that
        // value times 1.1, which is mostly not a short decimal.
        const long long n = static_cast<long long>(rng() % 2000000001ULL) - 1000000000LL;
        const int k = int(rng() % 7);
        double scale = 1;
        for (int j = 0; j < k; ++j)
            scale *= 10;
        values.push_back(double(n) / scale);
        values.push_back(double(n) / scale * 1.1);
    }
    // Every value must convert through Num::of to the same fraction as its written digits.
    // Money::of must also give the same units from the double, from a QVariant holding it, and
    // from that fraction.
    for (double d : values) {
        const Num want = written(d);
        if (Num::of(d) != want)
            QFAIL(qPrintable(QString::number(d, 'g', 17)));
        QCOMPARE(Money::of(d).raw(), Money::of(want).raw());
        QCOMPARE(Money::of(QVariant(d)).raw(), Money::of(want).raw());
    }
}

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
