#pragma once

#include "tabledef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The trip export file (*.rdt): lines, markers and the text forms of field values. The writer
// and the reader share this one description.
namespace velunda::rdt {

// Every line's checksum starts from this byte; all installations must use the same value.
inline constexpr unsigned char kChecksumSeed = 0xA5;

inline const QString kWarningLine = QStringLiteral(
    "Dies ist eine automatisch erstellte Exportdatei. Auf gar keinen Fall von Hand editieren!");
inline const QString kSeparatorLine = QStringLiteral("|^/#");
inline const QString kVersion = QStringLiteral("[VERSION]");
inline const QString kInit = QStringLiteral("[INIT]");
inline const QString kBeginData = QStringLiteral("[BEGINN DATEN]");
inline const QString kPeriod = QStringLiteral("[ZEITRAUM]");
inline const QString kUser = QStringLiteral("[MANDANT]");
inline const QString kTripInit = QStringLiteral("[REISE INIT]");
inline const QString kStationInit = QStringLiteral("[REISESTATION INIT]");
inline const QString kReceiptInit = QStringLiteral("[AUSGABEN INIT]");
inline const QString kTrip = QStringLiteral("[REISE]");
inline const QString kStation = QStringLiteral("[REISESTATION]");
inline const QString kReceipts = QStringLiteral("[AUSGABEN]");
inline const QString kTripEnd = QStringLiteral("[REISE ENDE]");
// After a trip's line, before its stations (older readers pass over them): the overnight choice
// ("ja" or "nein"; absent: automatic) and one line per day with provided meals, each marker
// followed by its values line.
inline const QString kOvernight = QStringLiteral("[UEBERNACHTUNG]");
inline const QString kMealsDay = QStringLiteral("[REISETAG]");
inline const QString kEnd = QStringLiteral("[ENDE]");

// "[<application title> ReiseDaten Export]"
QString header_line();

// The checksum of a line's bytes: the seed combined by exclusive-or with every byte.
unsigned char checksum(QByteArrayView line);
// Appends "°" and the checksum as three digits (Windows-1252 bytes).
void get_checksum(QByteArray& line);

// Text of a field value in the file: German decimal comma without grouping, dates dd.mm.yyyy,
// times hh:mm, "True"/"False"; empty for an empty value.
QString field_text(FieldType type, const QVariant& value);
// The value of a field text; false when the text is no value of that type. Empty text is the
// empty value, for texts too.
bool parse_field_text(FieldType type, QStringView text, QVariant& out);

// One value of a values line: "|" becomes "/".
QString escape_value(QString text);
// A completed line: every line break (CR LF, or a lone CR or LF) becomes "°#".
QString escape_breaks(QString line);
// The reader's side: "°#" becomes CR LF.
QString unescape_breaks(QString line);

// The values of a line: the texts before each "|"; what follows the last "|" (the checksum
// suffix) is not a value.
QStringList split_values(QStringView line);
// The same values as views into `line` (which must outlive them), read without copying.
std::vector<QStringView> split_views(QStringView line);

} // namespace velunda::rdt
