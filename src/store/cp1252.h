#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace velunda {

// Windows-1252, the single-byte character set of every exchange file (Qt 6 has no codec for
// it). The euro sign is 0x80. Characters it cannot hold are written as "?"; the five unassigned
// bytes read as the control characters of the same number, so they survive a round trip.
namespace cp1252 {

QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);

// Reads the next line of a Windows-1252 text file, ended by LF or CR LF (a CR on its own stays
// in the line). Returns Line, End at the end of the file, or TooLong/Error; a line longer
// than `max_bytes` is not read into memory.
enum class LineResult { Line, End, TooLong, Error };
LineResult read_line(QIODevice& device, QString& line, qint64 max_bytes);

} // namespace cp1252

} // namespace velunda
