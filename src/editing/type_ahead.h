#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velunda {

// The text of a type-ahead field and where its cursor stands; `completed` marks the part from
// the cursor to the end as proposed by the list (selected, so the next key replaces it).
struct TypedText {
    QString text;
    int cursor = 0;
    bool completed = false;
    friend bool operator==(const TypedText&, const TypedText&) = default;
};

// A key in a field that completes from a list (customer, start place). `before` is the field's
// text with its selection [sel_start, sel_start + sel_len); `key` the printable text of the key,
// empty for Backspace. Backspace deletes (a completed part first) and never completes again;
// another key completes with the first entry that starts with what is typed, in any case.
// Nothing when the field should take the key as it is.
std::optional<TypedText> type_ahead(const QStringList& entries, const QString& before, int cursor,
                                    int sel_start, int sel_len, const QString& key);

// The country meant by what is typed: its code exactly first, then the start of its name; the
// index into the two lists, -1 for none.
int find_country(const QStringList& names, const QStringList& codes, const QString& typed);

} // namespace velunda
