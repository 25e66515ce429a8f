/*
 * Converts between Qt strings and Windows-1252 bytes and reads such files line by line. encode
 * sends each UTF-16 unit through to_byte, and decode maps bytes back through the same table for
 * 0x80..0x9F. read_line gathers raw bytes up to an LF before decoding them.
 */
#include "cp1252.h"

#include <array>

namespace velunda::cp1252 {

namespace {

// 0x80..0x9F; the rest of the set equals Latin-1. Unassigned bytes map to themselves.
constexpr std::array<char16_t, 32> kHigh{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ASCII and 0xA0..0xFF pass through. Other units are searched in kHigh, so entries that hold their
// own code point map back to their byte.
char to_byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

QByteArray encode(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A surrogate pair is one character, so it yields a single '?' rather than two. A lone
        // surrogate goes through to_byte.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i; // one character outside the set, one "?"
            out += '?';
            continue;
        }
        out += to_byte(ch.unicode());
    }
    return out;
}

QString decode(QByteArrayView bytes) {
    // Exactly one QChar per byte, so the size is known before filling.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        p[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

LineResult read_line(QIODevice& device, QString& line, qint64 max_bytes) {
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const qint64 n = device.readLine(chunk, sizeof chunk);
        if (n <= 0) {
            // A failed read is an error only when the device is not at its end. At the end, the
            // bytes collected so far form the last line even without an LF.
            if (n < 0 && !device.atEnd())
                return LineResult::Error;
            break;
        }
        bytes.append(chunk, n);
        if (bytes.endsWith('\n'))
            break;
        // The 2 bytes leave room for a CR LF still to be cut. Stopping here returns without
        // reading the rest of the line.
        if (bytes.size() > max_bytes + 2)
            return LineResult::TooLong;
    }
    // Only a read with no bytes at all is End; a lone "\n" gives Line with empty text.
    if (bytes.isEmpty())
        return LineResult::End;
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.size() > max_bytes)
        return LineResult::TooLong;
    line = decode(bytes);
    return LineResult::Line;
}

} // namespace velunda::cp1252
