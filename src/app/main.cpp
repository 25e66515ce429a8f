#include "base.h"
#include "session.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace velunda;

namespace {

// Message boxes with German buttons, whatever the system language.
class BoxPort : public UserPort {
public:
    Answer message(const QString& caption, const QString& text, Buttons buttons) override {
        QMessageBox box(QMessageBox::NoIcon, caption, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        auto add = [&](const char* label, QMessageBox::ButtonRole role, Answer a) {
            QAbstractButton* b = box.addButton(QString::fromUtf8(label), role);
            answers_.insert(b, a);
        };
        answers_.clear();
        switch (buttons) {
        case Buttons::Ok:
            add("OK", QMessageBox::AcceptRole, Answer::Ok);
            break;
        case Buttons::OkCancel:
            add("OK", QMessageBox::AcceptRole, Answer::Ok);
            add("Abbrechen", QMessageBox::RejectRole, Answer::Cancel);
            break;
        case Buttons::YesNo:
            add("Ja", QMessageBox::YesRole, Answer::Yes);
            add("Nein", QMessageBox::NoRole, Answer::No);
            break;
        case Buttons::YesNoCancel:
            add("Ja", QMessageBox::YesRole, Answer::Yes);
            add("Nein", QMessageBox::NoRole, Answer::No);
            add("Abbrechen", QMessageBox::RejectRole, Answer::Cancel);
            break;
        }
        box.exec();
        return answers_.value(box.clickedButton(), Answer::Cancel);
    }
    void status(const QString&) override {}

private:
    QHash<QAbstractButton*, Answer> answers_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    BoxPort port;
    DataModule dm(port);
    int trips = 0;
    try {
        start_database(dm, {QCoreApplication::applicationDirPath(), {}});
        trips = dm.T_Reise1.record_count();
    } catch (const FatalStartError&) {
        return 1;
    } catch (const DbError& e) {
        port.error(e.text());
    }
    QWidget w;
    w.setWindowTitle(kAppTitle);
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QLabel(QStringLiteral("%1 – Version %2").arg(kAppTitle, version_text())));
    layout->addWidget(new QLabel(QStringLiteral("Reisen: %1").arg(trips)));
    w.resize(420, 140);
    w.show();
    return app.exec();
}
