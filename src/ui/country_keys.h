#pragma once

#include <QElapsedTimer>
#include <QObject>

class QComboBox;

namespace velunda {

// Letters typed on a country pick list find a country by its code first ("D" is Deutschland),
// then by the start of its name; letters typed in quick succession add up ("DK" is Dänemark).
// The list's entries are the names, their data the codes.
class CountryKeys : public QObject {
public:
    explicit CountryKeys(QComboBox* box);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QComboBox* box_;
    QString typed_;
    QElapsedTimer since_;
};

} // namespace velunda
