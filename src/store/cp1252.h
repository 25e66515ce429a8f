#pragma once

#include <QByteArray>
#include <QString>

namespace velunda {

// Windows-1252, the single-byte character set of every exchange file (Qt 6 has no codec for
// it). The euro sign is 0x80. Characters it cannot hold are written as "?"; the five unassigned
// bytes read as the control characters of the same number, so they survive a round trip.
namespace cp1252 {

QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);

} // namespace cp1252

} // namespace velunda
