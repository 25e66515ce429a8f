/*
 * Turns a filter expression (comparisons of fields, values and null, joined by and, or, not and
 * parentheses) into an SQL condition with ? placeholders, each parameter typed to the column it
 * meets. The Lexer feeds tokens to a recursive-descent Parser; its methods return SQL text and
 * append columns and parameters to one CompiledFilter. When a FilterTemplate is passed, the parse
 * also records where each literal went. fill_filter can then rebuild the result for another
 * expression with an equal filter_shape key without parsing again. Errors in compile_filter throw
 * DbError with a position counted from 1.
 */
#include "filter.h"

#include "sqlite_util.h"

#include <charconv>

namespace velunda {

namespace {

enum class Tok { End, LParen, RParen, Op, String, Number, Ident };

struct Token {
    Tok kind = Tok::End;
    QString text;
    int pos = 0;
    int literal = -1; // a value's position among the text's values
};

class Lexer {
public:
    explicit Lexer(const QString& s) : s_(s) {}

    Token next() {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        Token t;
        t.pos = i_;
        if (i_ >= s_.size())
            return t;
        t = scan();
        // Only strings and numbers are counted, so the n-th value of the text gets index n here,
        // in the Parser's slots and in filter_shape's value list alike; the words true and false
        // are identifiers and get none.
        if (t.kind == Tok::String || t.kind == Tok::Number)
            t.literal = literals_++;
        return t;
    }

    Token scan() {
        Token t;
        t.pos = i_;
        QChar c = s_[i_];
        if (c == u'(') {
            ++i_;
            t.kind = Tok::LParen;
        } else if (c == u')') {
            ++i_;
            t.kind = Tok::RParen;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            t.kind = Tok::Op;
            t.text = c;
            ++i_;
            // A second character is taken only for <=, >=, == and <>; any other pair, such as ><,
            // stays a one-character operator followed by another token.
            if (i_ < s_.size() && (s_[i_] == u'=' || (c == u'<' && s_[i_] == u'>'))) {
                t.text += s_[i_];
                ++i_;
            }
        } else if (c == u'!' && i_ + 1 < s_.size() && s_[i_ + 1] == u'=') {
            // != is stored as <> so the Parser handles one spelling of inequality.
            t.kind = Tok::Op;
            t.text = QStringLiteral("<>");
            i_ += 2;
        } else if (c == u'\'' || c == u'"') {
            // '...' is a literal; "..." a quoted column name
            t.kind = c == u'\'' ? Tok::String : Tok::Ident;
            ++i_;
            // Taken in pieces between doubled quotes, not character by character.
            for (int from = i_;;) {
                // Running off the end before the closing quote fails, and fail never returns, so
                // the loop never reads past the text.
                if (i_ >= s_.size())
                    fail(t.pos, QStringLiteral("nicht abgeschlossene Zeichenkette"));
                if (s_[i_] == c) {
                    t.text += QStringView(s_).sliced(from, i_ - from);
                    // A doubled quote stands for one quote and the scan goes on: 'it''s' yields
                    // it's, and "a""b" the name a"b.
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == c) {
                        t.text += c;
                        i_ += 2;
                        from = i_;
                        continue;
                    }
                    ++i_;
                    break;
                }
                ++i_;
            }
        } else if (c.isDigit() || ((c == u'-' || c == u'+') && i_ + 1 < s_.size() &&
                                   (s_[i_ + 1].isDigit() || s_[i_ + 1] == u'.'))) {
            // A sign counts only when a digit or a point follows, so a lone - is an unexpected
            // character; the digits and points are kept as written (-.5 stays -.5) and converted
            // later against a column.
            t.kind = Tok::Number;
            const int from = i_++;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == u'.'))
                ++i_;
            t.text = s_.mid(from, i_ - from);
        } else if (c.isLetter() || c == u'_') {
            t.kind = Tok::Ident;
            const int from = i_;
            // After the first letter or underscore a name may hold digits, underscores and
            // hyphens, so a-b is one name, not a subtraction.
            while (i_ < s_.size() &&
                   (s_[i_].isLetterOrNumber() || s_[i_] == u'_' || s_[i_] == u'-'))
                ++i_;
            t.text = s_.mid(from, i_ - from);
        } else {
            fail(i_, QStringLiteral("unerwartetes Zeichen '%1'").arg(c));
        }
        return t;
    }

    [[noreturn]] void fail(int pos, const QString& what) const {
        // A huge expression is not repeated in full; the position finds the place.
        constexpr int kShown = 80;
        // The position is shown counting from 1, so a bad first character is reported at Position
        // 1.
        const QString shown = s_.size() > kShown ? s_.left(kShown) + QChar(0x2026) : s_;
        throw DbError(QStringLiteral("Fehler im Filterausdruck \"%1\" an Position %2: %3")
                          .arg(shown)
                          .arg(pos + 1)
                          .arg(what));
    }

private:
    // Only a reference: the text must outlive the Lexer, as it does inside compile_filter and
    // filter_shape.
    const QString& s_;
    int i_ = 0;
    int literals_ = 0;
};

// One side of a comparison: a column with its definition, a literal (numeric for unquoted numbers,
// quoted for '...') or null; literal is the token's value index.
struct Operand {
    enum Kind { Column, Literal, Null } kind = Literal;
    const FieldDef* field = nullptr;
    QString text;
    bool numeric = false;
    bool quoted = false;
    int literal = -1;
};

// A literal's parameter in the type of the column it meets; false when it does not fit.
bool literal_param(const QString& text, bool numeric, const FieldDef* against,
                   CompiledFilter::Param& out) {
    if (!against) {
        out = {numeric ? FieldType::Float : FieldType::String,
               numeric ? QVariant(text.toDouble()) : QVariant(text)};
        return true;
    }
    QVariant v;
    try {
        // A text literal is compared as written: cutting it to the column size could make it
        // equal to a longer value's stored prefix.
        v = against->type == FieldType::String ? QVariant(text) : detail::coerce(*against, text);
    } catch (const DbError&) {
        return false;
    }
    // A non-text column that converts the literal to nothing rejects it; a text or blob column
    // takes it as an empty string instead.
    if (!v.isValid() && against->type != FieldType::String && against->type != FieldType::Blob)
        return false;
    out = {against->type, v.isValid() ? v : QVariant(QString())};
    return true;
}

class Parser {
public:
    Parser(const QString& expr, const TableDef& def, FilterTemplate* shape)
        : lex_(expr), def_(def), shape_(shape) {
        advance();
    }

    // Tokens left after a complete expression fail, so a = 1 b is rejected rather than cut short.
    // The shape gets the SQL and column list only after a successful parse; its parts were
    // appended during it.
    CompiledFilter run() {
        out_.sql = expr();
        if (cur_.kind != Tok::End)
            lex_.fail(cur_.pos, QStringLiteral("unerwartetes '%1'").arg(token_text(cur_)));
        if (shape_) {
            shape_->sql = out_.sql;
            shape_->columns = out_.columns;
        }
        return out_;
    }

private:
    static QString token_text(const Token& t) {
        switch (t.kind) {
        case Tok::LParen:
            return QStringLiteral("(");
        case Tok::RParen:
            return QStringLiteral(")");
        case Tok::End:
            return QStringLiteral("Ende");
        default:
            return t.text;
        }
    }
    void advance() { cur_ = lex_.next(); }
    bool is_word(const char* w) const {
        return cur_.kind == Tok::Ident &&
               cur_.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // Long chains (a trip selection lists every trip) are nested as a balanced tree: SQLite
    // refuses expressions nested more than a few hundred levels deep.
    static QString join_balanced(const QStringList& parts, const QString& op, qsizetype lo,
                                 qsizetype hi) {
        // For parts a, b, c, d this gives ((a OR b) OR (c OR d)): depth grows with log2 of the
        // count, the left-to-right order of the parts, and so of the ? placeholders, is kept, and
        // a single part comes back without parentheses.
        if (hi - lo == 1)
            return parts[lo];
        const qsizetype mid = lo + (hi - lo) / 2;
        return u'(' + join_balanced(parts, op, lo, mid) + op + join_balanced(parts, op, mid, hi) +
               u')';
    }

    // or binds weaker than and: a or b and c parses as a or (b and c).
    QString expr() {
        QStringList parts{and_expr()};
        while (is_word("or")) {
            advance();
            parts << and_expr();
        }
        return join_balanced(parts, QStringLiteral(" OR "), 0, parts.size());
    }

    QString and_expr() {
        QStringList parts{not_expr()};
        while (is_word("and")) {
            advance();
            parts << not_expr();
        }
        return join_balanced(parts, QStringLiteral(" AND "), 0, parts.size());
    }

    // Parentheses and "not" nest by recursion; a bound keeps a hostile filter from exhausting
    // the stack (and stays far below SQLite's own limit of expression depth).
    static constexpr int kMaxDepth = 100;
    // Counts one level for the life of a not or a parenthesis; and/or chains do not count, as
    // join_balanced keeps them shallow.
    struct Nesting {
        explicit Nesting(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth)
                p_.lex_.fail(
                    p_.cur_.pos,
                    QStringLiteral("zu tief geschachtelt (höchstens %1 Ebenen)").arg(kMaxDepth));
        }
        ~Nesting() { --p_.depth_; }
        Parser& p_;
    };

    // Parentheses add none of their own to the SQL, since every comparison and every join already
    // comes parenthesised.
    QString not_expr() {
        if (is_word("not")) {
            Nesting n(*this);
            advance();
            return QStringLiteral("(NOT ") + not_expr() + u')';
        }
        if (cur_.kind == Tok::LParen) {
            Nesting n(*this);
            advance();
            QString inner = expr();
            if (cur_.kind != Tok::RParen)
                lex_.fail(cur_.pos, QStringLiteral("')' erwartet"));
            advance();
            return inner;
        }
        return comparison();
    }

    Operand operand() {
        Operand o;
        o.text = cur_.text;
        o.literal = cur_.literal;
        switch (cur_.kind) {
        case Tok::String:
            o.kind = Operand::Literal;
            o.quoted = true;
            break;
        case Tok::Number:
            o.kind = Operand::Literal;
            o.numeric = true;
            break;
        case Tok::Ident: {
            // The word null, quoted or not, is read as null before any field lookup; true and
            // false only when no field has that name.
            if (cur_.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
                o.kind = Operand::Null;
            } else if (const FieldDef* f = def_.field(cur_.text)) {
                o.kind = Operand::Column;
                o.field = f;
                // Each column is listed once, in the order of first use.
                if (!out_.columns.contains(f->name))
                    out_.columns << f->name;
            } else if (cur_.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                       cur_.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                // true and false stay literals without a value index; their text is converted
                // against the column they meet.
                o.kind = Operand::Literal;
            } else {
                lex_.fail(cur_.pos, QStringLiteral("unbekanntes Feld '%1'").arg(cur_.text));
            }
            break;
        }
        default:
            lex_.fail(
                cur_.pos,
                QStringLiteral("Feldname oder Wert erwartet statt '%1'").arg(token_text(cur_)));
        }
        advance();
        return o;
    }

    QString column_sql(const Operand& o) { return detail::quote_ident(o.field->name); }

    // A literal in the type of the column it meets, bound as a parameter.
    QString literal_sql(const Operand& lit, const FieldDef* against) {
        CompiledFilter::Param p;
        // literal_param can fail only against a column, so against is set whenever the message
        // names it.
        if (!literal_param(lit.text, lit.numeric, against, p))
            lex_.fail(
                cur_.pos,
                QStringLiteral("'%1' passt nicht zum Feld '%2'").arg(lit.text, against->name));
        out_.params << p;
        // A literal from the text gets a slot with its value index, converted again by
        // fill_filter; a literal without index (true, false) keeps its converted parameter fixed
        // in the slot.
        if (shape_)
            shape_->parts << FilterTemplate::Slot{lit.literal, against, lit.numeric,
                                                  lit.literal < 0 ? p : CompiledFilter::Param{}};
        return QStringLiteral("?");
    }

    // Parameters are appended as each ? is written, left side first, so their order matches the
    // placeholders in the SQL.
    QString comparison() {
        Operand a = operand();
        if (is_word("is")) {
            advance();
            bool negated = false;
            if (is_word("not")) {
                negated = true;
                advance();
            }
            if (!is_word("null"))
                lex_.fail(cur_.pos, QStringLiteral("'null' erwartet"));
            advance();
            // Only a column may stand before is null, so 5 is null fails.
            if (a.kind != Operand::Column)
                lex_.fail(cur_.pos, QStringLiteral("Feldname vor 'is null' erwartet"));
            return u'(' + column_sql(a) +
                   (negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
        }
        if (cur_.kind != Tok::Op)
            lex_.fail(
                cur_.pos,
                QStringLiteral("Vergleichsoperator erwartet statt '%1'").arg(token_text(cur_)));
        const QString op = cur_.text;
        advance();
        Operand b = operand();

        // An empty literal against a non-text column means blank, as null does.
        auto blank_literal = [](const Operand& lit, const Operand& col) {
            return lit.kind == Operand::Literal && lit.quoted && lit.text.isEmpty() &&
                   col.kind == Operand::Column && col.field->type != FieldType::String &&
                   col.field->type != FieldType::Blob;
        };
        if (blank_literal(a, b))
            a.kind = Operand::Null;
        if (blank_literal(b, a))
            b.kind = Operand::Null;
        // Null is moved to the right, so null = x and x = null compile alike; a literal turned
        // blank adds no parameter.
        if (a.kind == Operand::Null)
            std::swap(a, b);
        if (b.kind == Operand::Null) {
            if (a.kind != Operand::Column)
                lex_.fail(cur_.pos, QStringLiteral("Vergleich mit null braucht einen Feldnamen"));
            if (op == u"=")
                return u'(' + column_sql(a) + QStringLiteral(" IS NULL)");
            if (op == u"<>")
                return u'(' + column_sql(a) + QStringLiteral(" IS NOT NULL)");
            // Any other comparison with null is never true: x < null becomes the constant false
            // (0).
            return QStringLiteral("(0)");
        }
        const FieldDef* fa = a.kind == Operand::Column ? a.field : nullptr;
        const FieldDef* fb = b.kind == Operand::Column ? b.field : nullptr;
        // Each literal is typed by the column on the other side; two columns compare directly, two
        // literals as Float or text.
        QString ls = fa ? column_sql(a) : literal_sql(a, fb);
        QString rs = fb ? column_sql(b) : literal_sql(b, fa);
        // A blank is unequal to every value, and to nothing else.
        if (op == u"<>")
            return u'(' + ls + QStringLiteral(" IS NOT ") + rs + u')';
        // Other operators pass through as lexed, == included, which SQLite takes as =.
        return u'(' + ls + u' ' + op + u' ' + rs + u')';
    }

    Lexer lex_;
    int depth_ = 0;
    const TableDef& def_;
    FilterTemplate* shape_;
    Token cur_;
    CompiledFilter out_;
};

} // namespace

// The shape is reset first, so a failed or empty compile leaves no earlier template; a blank
// expression yields an empty CompiledFilter and an empty shape.
CompiledFilter compile_filter(const QString& expr, const TableDef& def, FilterTemplate* shape) {
    if (shape)
        *shape = {};
    if (expr.trimmed().isEmpty())
        return {};
    return Parser(expr, def, shape).run();
}

// Builds a key that is equal for expressions differing only in the values of same-kind literals,
// and collects those values in text order. Example: km > 5 and name = 'x' gives I2:km > #N I3:and
// I4:name = #S with values 5 and x. It only lexes, so an expression that would not parse still
// gets a key; a lexer error returns false.
bool filter_shape(const QString& expr, QString& shape, QStringList& values) {
    shape.clear();
    values.clear();
    shape.reserve(expr.size());
    try {
        Lexer lex(expr);
        for (Token t = lex.next(); t.kind != Tok::End; t = lex.next()) {
            switch (t.kind) {
            case Tok::String:
                // An empty text means blank against other columns: a shape of its own.
                shape += t.text.isEmpty() ? QStringLiteral("#E ") : QStringLiteral("#S ");
                values << t.text;
                break;
            case Tok::Number:
                shape += QStringLiteral("#N ");
                values << t.text;
                break;
            case Tok::LParen:
                shape += QStringLiteral("( ");
                break;
            case Tok::RParen:
                shape += QStringLiteral(") ");
                break;
            case Tok::Op:
                shape += t.text;
                shape += u' ';
                break;
            default: { // names, also quoted ones, and the words: as written, with their length
                // The length prefix keeps a quoted name holding spaces or # from matching another
                // expression's key: "a b" gives I3:a b.
                char len[24];
                const auto r = std::to_chars(len, len + sizeof len, t.text.size());
                shape += u'I';
                shape += QLatin1StringView(len, r.ptr - len);
                shape += u':';
                shape += t.text;
                shape += u' ';
                break;
            }
            }
        }
    } catch (const DbError&) {
        return false;
    }
    return true;
}

// Rebuilds a compiled filter from a template for another expression with the same filter_shape
// key: SQL and columns are copied, and each slot's value is converted against the column recorded
// at compile time.
bool fill_filter(const FilterTemplate& t, const QStringList& values, CompiledFilter& out) {
    out.sql = t.sql;
    out.columns = t.columns;
    out.params.clear();
    out.params.reserve(t.parts.size());
    for (const FilterTemplate::Slot& s : t.parts) {
        if (s.literal < 0) {
            out.params << s.fixed;
            continue;
        }
        // Returns false when the text has fewer values than the template needs or a value does not
        // fit its column; out then holds only part of the parameters.
        if (s.literal >= values.size())
            return false;
        CompiledFilter::Param p;
        if (!literal_param(values[s.literal], s.numeric, s.against, p))
            return false;
        out.params << p;
    }
    return true;
}

// Wraps a value as a '...' literal with inner quotes doubled, the form the Lexer reads back to the
// same text: O'Neil becomes 'O''Neil'.
QString filter_quote(const QString& value) {
    QString v = value;
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

} // namespace velunda
