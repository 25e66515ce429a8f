#include "ui_fixture.h"
class T : public QObject {
    Q_OBJECT
};
QTEST_MAIN(T)
#include "test_editing.moc"
