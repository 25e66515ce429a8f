/*
 * Implements exact fraction arithmetic on 128-bit numerator and denominator pairs, with a long
 * double fallback when an operation would overflow. It also converts doubles and floats into
 * fractions and rounds fractions to whole numbers. Each operator first tries the exact path with
 * overflow-checked multiply and add, and falls back to a value built from approx() as soon as any
 * step overflows. make moves the sign to the numerator and reduces by the gcd, so every exact Num
 * keeps q_ > 0 in lowest terms. Money goes through Num so that rounding half to even is decided on
 * the exact value.
 */
#include "money.h"

#include "base.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velunda {

namespace {

using i128 = __int128;

i128 abs128(i128 v) {
    return v < 0 ? -v : v;
}

// Euclid's algorithm on absolute values, for example gcd128(27, 600) gives 3; gcd128(0, 0) gives
// 0, which callers skip through their g > 1 tests.
i128 gcd128(i128 a, i128 b) {
    a = abs128(a);
    b = abs128(b);
    // Amounts and rates fit into 64 bits: the machine's own division, not the 128-bit routine.
    if (a <= std::numeric_limits<unsigned long long>::max() &&
        b <= std::numeric_limits<unsigned long long>::max()) {
        auto x = static_cast<unsigned long long>(a), y = static_cast<unsigned long long>(b);
        while (y != 0) {
            const unsigned long long t = x % y;
            x = y;
            y = t;
        }
        return x;
    }
    while (b != 0) {
        i128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The compiler builtins report overflow instead of wrapping; on false, out holds a wrapped value
// that every caller discards.
bool mul(i128 a, i128 b, i128& out) {
    return !__builtin_mul_overflow(a, b, &out);
}
bool add(i128 a, i128 b, i128& out) {
    return !__builtin_add_overflow(a, b, &out);
}

// 10^n for small n; false when it does not fit.
bool pow10(int n, i128& out) {
    // 10^38 still fits into the signed 128 bits, 10^39 does not, so n up to 38 succeeds.
    out = 1;
    for (int i = 0; i < n; ++i)
        if (!mul(out, 10, out))
            return false;
    return true;
}

// floor(p / q) for q > 0.
i128 floor_div(i128 p, i128 q) {
    // Division truncates toward zero, so a negative p with a remainder needs one step down:
    // floor_div(-7, 2) gives -3 from the division, then -4.
    i128 d = p / q;
    if ((p % q != 0) && (p < 0))
        --d;
    return d;
}

long long to_ll(i128 v) {
    if (v > std::numeric_limits<long long>::max() || v < std::numeric_limits<long long>::min())
        throw std::overflow_error("Betrag außerhalb des darstellbaren Bereichs");
    return static_cast<long long>(v);
}

long long to_ll(long double v) {
    // 9.2e18 lies just below 2^63; the negated comparison also throws for NaN, because every
    // comparison with NaN is false.
    if (!(std::fabs(v) < 9.2e18L))
        throw std::overflow_error("Betrag außerhalb des darstellbaren Bereichs");
    return static_cast<long long>(v);
}

} // namespace

// Example: make(450, -10000) first becomes -450/10000, and with gcd 50 it becomes -9/200.
Num Num::make(i128 p, i128 q) {
    if (q == 0)
        throw std::domain_error("Division durch 0");
    if (q < 0) {
        p = -p;
        q = -q;
    }
    Num n;
    const i128 g = gcd128(p, q);
    n.p_ = g > 1 ? p / g : p;
    n.q_ = g > 1 ? q / g : q;
    return n;
}

Num Num::inexact(long double v) {
    Num n;
    n.exact_ = false;
    n.v_ = v;
    return n;
}

Num Num::ratio(long long p, long long q) {
    return make(p, q);
}

namespace {

// d as a whole number of ten-thousandths when that decimal reads back as d: then it is the
// shortest decimal too (below 1e11 no other one of four decimals reads back as d), found without
// writing the digits out. Amounts and rates mostly are such values.
bool four_decimals(double d, long long& units) {
    // The range test also rejects NaN and infinity. For example, 0.27 gives u = 2700, and 2700 /
    // 10000.0 reads back as 0.27, so units is 2700.
    if (!(std::fabs(d) < 1e11))
        return false;
    const double u = std::nearbyint(d * 10000.0);
    if (u / 10000.0 != d)
        return false;
    units = static_cast<long long>(u);
    return true;
}

} // namespace

// Values with at most four decimals skip the digit parsing. Otherwise the digits are read from the
// shortest round-trip text. For example, 1e-05 gives mant 1 and exp10 -5, so the result is
// 1/100000. And 1.5e+20 gives mant 15 and exp10 -1 + 20 = 19, so the result is 15 * 10^19.
Num Num::of(double d) {
    if (long long u = 0; four_decimals(d, u))
        return make(u, 10000);
    if (std::isnan(d))
        return {};
    if (std::isinf(d))
        return inexact(d);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d); // shortest form that reads back
    const char* s = buf;
    const char* end = r.ptr;
    bool neg = false;
    if (s < end && *s == '-') {
        neg = true;
        ++s;
    }
    i128 mant = 0;
    int exp10 = 0;
    bool ok = true;
    bool frac = false;
    for (; s < end && *s != 'e'; ++s) {
        if (*s == '.') {
            frac = true;
            continue;
        }
        // ok stays false once a digit would overflow the mantissa; the value then falls back to
        // inexact.
        ok = ok && mul(mant, 10, mant) && add(mant, *s - '0', mant);
        if (frac)
            --exp10;
    }
    if (s < end && *s == 'e')
        exp10 += std::atoi(s + 1);
    i128 scale = 1;
    if (!ok || !pow10(std::abs(exp10), scale))
        return inexact(d);
    if (neg)
        mant = -mant;
    if (exp10 >= 0) {
        i128 p;
        if (!mul(mant, scale, p))
            return inexact(d);
        return make(p, 1);
    }
    return make(mant, scale);
}

// A float has a 24-bit significand, so fr * 2^24 is a whole number. For example, 0.1f gives m =
// 13421773 and e = -27, and the result is 13421773 / 2^27. The bounds on e keep both m << e and 1
// << -e inside 128 bits.
Num Num::exact(float f) {
    if (std::isnan(f))
        return {};
    if (f == 0)
        return {};
    int e = 0;
    const float fr = std::frexp(f, &e); // f = fr * 2^e, 0.5 <= |fr| < 1
    const i128 m = static_cast<i128>(std::ldexp(fr, 24));
    e -= 24;
    if (e >= 0) {
        if (e > 100)
            return inexact(f);
        return make(m << e, 1);
    }
    if (-e > 125)
        return inexact(f);
    return make(m, i128(1) << -e);
}

long double Num::approx() const {
    if (!exact_)
        return v_;
    return static_cast<long double>(p_) / static_cast<long double>(q_);
}

// Adds over the least common multiple of the denominators. For 1/6 + 1/4: g = 2, a = 3, l = 12, x
// = 2, y = 3, and the sum is 5/12.
Num Num::operator+(const Num& o) const {
    if (exact_ && o.exact_) {
        const i128 g = gcd128(q_, o.q_);
        const i128 a = q_ / g; // lcm = a * o.q_
        i128 l, x, y, s;
        if (mul(a, o.q_, l) && mul(p_, o.q_ / g, x) && mul(o.p_, a, y) && add(x, y, s))
            return make(s, l);
    }
    return inexact(approx() + o.approx());
}

Num Num::operator-() const {
    if (!exact_)
        return inexact(-v_);
    Num n = *this;
    n.p_ = -p_;
    return n;
}

Num Num::operator-(const Num& o) const {
    return *this + (-o);
}

// Cancelling across the fractions before multiplying keeps the products small. For (2/3) * (9/4):
// g1 = 2 and g2 = 3, which gives (1 * 3) / (1 * 2) = 3/2.
Num Num::operator*(const Num& o) const {
    if (exact_ && o.exact_) {
        const i128 g1 = gcd128(p_, o.q_), g2 = gcd128(o.p_, q_);
        const i128 a = g1 > 1 ? p_ / g1 : p_, d = g1 > 1 ? o.q_ / g1 : o.q_;
        const i128 b = g2 > 1 ? o.p_ / g2 : o.p_, c = g2 > 1 ? q_ / g2 : q_;
        i128 p, q;
        if (mul(a, b, p) && mul(c, d, q))
            return make(p, q);
    }
    return inexact(approx() * o.approx());
}

// The reciprocal of a reduced fraction is already reduced, so only its sign needs moving to the
// numerator.
Num Num::operator/(const Num& o) const {
    if (o.is_zero())
        throw std::domain_error("Division durch 0");
    if (o.exact_) {
        Num inv;
        inv.p_ = o.q_;
        inv.q_ = o.p_;
        if (inv.q_ < 0) {
            inv.p_ = -inv.p_;
            inv.q_ = -inv.q_;
        }
        return *this * inv;
    }
    return inexact(approx() / o.approx());
}

int Num::sign() const {
    if (!exact_)
        return v_ > 0 ? 1 : (v_ < 0 ? -1 : 0);
    return p_ > 0 ? 1 : (p_ < 0 ? -1 : 0);
}

// rest lies in [0, q_), and comparing it with q_ - rest avoids doubling rest. For 9/2: fl = 4 and
// rest = 1 = to_next, a tie, so the result is 4. For -5/2: fl = -3 and rest = 1, again a tie, and
// since -3 is odd the result is -2.
long long Num::round_half_even() const {
    if (!exact_)
        return to_ll(std::nearbyint(v_)); // the default rounding mode sends ties to even
    const i128 fl = floor_div(p_, q_);
    const i128 rest = p_ - fl * q_, to_next = q_ - rest;
    if (rest < to_next)
        return to_ll(fl);
    if (rest > to_next)
        return to_ll(fl + 1);
    return to_ll(fl % 2 == 0 ? fl : fl + 1);
}

long long Num::floor() const {
    if (!exact_)
        return to_ll(std::floor(v_));
    return to_ll(floor_div(p_, q_));
}

long long Num::ceil() const {
    if (!exact_)
        return to_ll(std::ceil(v_));
    // ceil(x) is computed as -floor(-x).
    return to_ll(-floor_div(-p_, q_));
}

Money Money::of(const Num& x) {
    return units(round_half_even(x * kScale));
}

Money Money::of(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    return of(v.toDouble());
}

Money Money::of(double d) {
    if (long long u = 0; four_decimals(d, u))
        return units(u);
    return of(Num::of(d));
}

Money Money::ceil() const {
    return whole(num().ceil());
}

Money Money::round_cents() const {
    return round2(num());
}

// Rounds at the requested decimals, then splits the result into whole and fractional digits. For
// u_ = 12345 and decimals 2: the rounded value is 123, which gives "1" and "23", so "1,23". A
// value that rounds to 0 shows no minus sign. The unsigned negation also covers the smallest long
// long.
QString Money::text(int decimals) const {
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const long long n = round_half_even(num() * scale);
    const unsigned long long a =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    QString s = QString::number(a / static_cast<unsigned long long>(scale));
    if (decimals > 0)
        s += u',' + QString::number(a % static_cast<unsigned long long>(scale))
                        .rightJustified(decimals, u'0');
    return n < 0 ? u'-' + s : s;
}

QString number_text(double d) {
    QLocale l = de();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace velunda
