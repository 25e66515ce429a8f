#pragma once

// Money and the one rounding rule of the program.
//
// Amounts are fixed point of four decimals (`Money`). Every intermediate result is computed
// exactly as a fraction (`Num`), so that "Round" can decide a tie on the exact value: 20 % VAT
// contained in 0,27 is 0,045 exactly and rounds to 0,04. Numbers read from float columns count
// as the shortest decimal that reads back as the stored double (what the user typed); factors
// held as 32-bit floats count with their exact binary value.

#include <QString>
#include <QVariant>
#include <compare>
#include <concepts>
#include <cstdint>

namespace velunda {

class Money;

// An exact fraction p/q; falls back to long double only when a result would not fit into
// 128 bits, which needs operands of far more digits than any amount or rate has.
class Num {
public:
    constexpr Num() = default;
    // Whole numbers convert silently; a double must say how it counts (of, exact).
    template <std::integral I>
    constexpr Num(I whole) : p_(whole) {} // NOLINT(google-explicit-constructor)

    // The shortest decimal that reads back as d (0 for NaN).
    static Num of(double d);
    // The exact binary value of a 32-bit float.
    static Num exact(float f);
    // p / q; q must not be 0.
    static Num ratio(long long p, long long q);
    static Num of(const Money& m);

    Num operator+(const Num& o) const;
    Num operator-(const Num& o) const;
    Num operator*(const Num& o) const;
    Num operator/(const Num& o) const; // throws std::domain_error on a division by zero
    Num operator-() const;
    Num& operator+=(const Num& o) { return *this = *this + o; }
    Num& operator-=(const Num& o) { return *this = *this - o; }

    int sign() const;
    bool is_zero() const { return sign() == 0; }
    std::strong_ordering operator<=>(const Num& o) const { return (*this - o).sign() <=> 0; }
    bool operator==(const Num& o) const { return (*this - o).sign() == 0; }

    bool is_exact() const { return exact_; }
    long double approx() const;
    double to_double() const { return double(approx()); }

    // Round: to the nearest whole number, a tie to the even neighbour, decided exactly.
    long long round_half_even() const;
    // The largest whole number not above / the smallest not below the value.
    long long floor() const;
    long long ceil() const;

private:
    static Num make(__int128 p, __int128 q);
    static Num inexact(long double v);
    __int128 p_ = 0, q_ = 1; // q_ > 0, reduced
    bool exact_ = true;
    long double v_ = 0; // the value when not exact
};

// Round of the design rules: nearest whole number, ties to even.
inline long long round_half_even(const Num& x) {
    return x.round_half_even();
}

// A fixed-point amount of four decimals (1/10000 units in 64 bits).
class Money {
public:
    static constexpr long long kScale = 10000;

    constexpr Money() = default;
    static constexpr Money units(long long u) {
        Money m;
        m.u_ = u;
        return m;
    }
    static constexpr Money whole(long long n) { return units(n * kScale); }
    // Round(x) / 100 of the rules: a whole number of cents.
    static constexpr Money cents(long long c) { return units(c * 100); }
    // A computed amount assigned to money: rounded half to even to four decimals.
    static Money of(const Num& x);
    // The value of a currency or float column (empty counts as 0).
    static Money of(const QVariant& v);
    static Money of(double d);

    long long raw() const { return u_; }
    double to_double() const { return double(u_) / kScale; }
    QVariant variant() const { return to_double(); }
    Num num() const { return Num::of(*this); }

    // Ceil of the rules: up to the next whole currency unit.
    Money ceil() const;
    // Round(x * 100) / 100.
    Money round_cents() const;

    Money operator+(Money o) const { return units(u_ + o.u_); }
    Money operator-(Money o) const { return units(u_ - o.u_); }
    Money operator-() const { return units(-u_); }
    Money& operator+=(Money o) { return u_ += o.u_, *this; }
    Money& operator-=(Money o) { return u_ -= o.u_, *this; }
    auto operator<=>(const Money&) const = default;
    bool is_zero() const { return u_ == 0; }

    // German text with the given decimals, rounded half to even, no thousands separator: "1234,50".
    QString text(int decimals = 2) const;

private:
    long long u_ = 0;
};

inline Num Num::of(const Money& m) {
    return ratio(m.raw(), Money::kScale);
}

// Round(x) / 100 and Round(x * 100) / 100 of the rules, as money.
inline Money round_div100(const Num& x) {
    return Money::cents(round_half_even(x));
}
inline Money round2(const Num& x) {
    return Money::cents(round_half_even(x * 100));
}

// A number as the rules print it: German decimal comma, shortest form ("19", "7,5").
QString number_text(double d);

} // namespace velunda
