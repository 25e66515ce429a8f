/*
 * Computes what a completing field shows after one key, and which country a typed text means; both
 * are pure functions over lists the caller supplies.
 */
#include "type_ahead.h"

namespace velunda {

std::optional<TypedText> type_ahead(const QStringList& entries, const QString& before, int cursor,
                                    int sel_start, int sel_len, const QString& key) {
    const bool backspace = key.isEmpty();
    // A control key returns nothing, so the field handles it itself.
    if (!backspace && !key[0].isPrint())
        return std::nullopt;
    QString text = before;
    int pos = cursor;
    // A selection is replaced by the key, or only removed on Backspace.
    if (sel_len > 0) {
        text.remove(sel_start, sel_len);
        pos = sel_start;
        if (!backspace) {
            text.insert(pos, key);
            pos += int(key.size());
        }
    } else if (backspace) {
        if (pos > 0) {
            text.remove(pos - 1, 1);
            --pos;
        }
    } else {
        text.insert(pos, key);
        pos += int(key.size());
    }
    if (backspace)
        return TypedText{text, pos, false};
    // Only the text left of the cursor is matched, and the result is the list entry itself; with
    // entries "Berlin", typing "r" after "be" gives {"Berlin", 3, true}.
    const QString typed = text.left(pos);
    if (typed.isEmpty())
        return std::nullopt;
    for (const QString& entry : entries)
        if (entry.startsWith(typed, Qt::CaseInsensitive))
            return TypedText{entry, int(typed.size()), entry.size() > typed.size()};
    return std::nullopt;
}

int find_country(const QStringList& names, const QStringList& codes, const QString& typed) {
    // A code match wins over a name that merely starts with the text.
    for (int i = 0; i < codes.size(); ++i)
        if (codes[i].compare(typed, Qt::CaseInsensitive) == 0)
            return int(i);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWith(typed, Qt::CaseInsensitive))
            return int(i);
    return -1;
}

} // namespace velunda
