// velunda-ratesdb RATES.csv OUT.db: checks the rate sheet and writes the delivered rate table
// with the program's own table engine. Any fault fails the build, naming the line.
#include "rate_sheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace velunda;
using namespace velunda::ratesdata;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        err << "Aufruf: velunda-ratesdb RATES.csv AUSGABE.db" << Qt::endl;
        return 2;
    }
    const QString out = QFileInfo(args[1]).absoluteFilePath();
    // Written beside the target first, so an old table stays until the new one is complete.
    const QString part = out + QStringLiteral(".part");
    try {
        const RateSheet sheet = read_rate_sheet(args[0]);
        QDir().mkpath(QFileInfo(out).absolutePath());
        QFile::remove(part);
        write_rate_table(sheet, part);
        QFile::remove(out);
        if (!QFile::rename(part, out)) {
            QFile::remove(part);
            err << out << ": Die Tabelle kann nicht geschrieben werden." << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << sheet.rows.size() << " Spesensätze nach " << out << " geschrieben."
                            << Qt::endl;
        return 0;
    } catch (const SheetError& e) {
        err << e.text() << Qt::endl;
    } catch (const DbError& e) {
        err << e.text() << Qt::endl;
    }
    return 1;
}
