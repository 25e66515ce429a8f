#pragma once

// Report traces compared with checked-in reference files; on a mismatch the actual trace is
// written beside the reference, to be reviewed as a diff.

#include <QFile>
#include <QStringList>
#include <QtTest>

namespace velunda::test {

inline QString reference_path(const QString& name) {
    return QStringLiteral(VELUNDA_REFERENCES "/") + name + QStringLiteral(".txt");
}

// Compares with the checked-in reference.
inline void compare_with_reference(const QString& name, const QStringList& actual) {
    QFile ref(reference_path(name));
    QStringList expected;
    if (ref.open(QIODevice::ReadOnly))
        expected = QString::fromUtf8(ref.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (expected == actual) {
        QFile::remove(QStringLiteral(VELUNDA_REFERENCES "/") + name +
                      QStringLiteral(".actual.txt"));
        return;
    }
    QFile out(QStringLiteral(VELUNDA_REFERENCES "/") + name + QStringLiteral(".actual.txt"));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(actual.join(u'\n').toUtf8() + '\n');
    qsizetype i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    QFAIL(qPrintable(QStringLiteral("%1 differs at line %2:\nexpected: %3\nactual:   %4\n(see %5)")
                         .arg(name)
                         .arg(i + 1)
                         .arg(i < expected.size() ? expected[i] : QStringLiteral("<end>"))
                         .arg(i < actual.size() ? actual[i] : QStringLiteral("<end>"))
                         .arg(out.fileName())));
}

} // namespace velunda::test
