#include "boxport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace velunda {

Answer BoxPort::message(const QString& caption, const QString& text, Buttons buttons) {
    QMessageBox box(QMessageBox::NoIcon, caption,
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::NoButton, QApplication::activeWindow());
    if (caption.contains(QStringLiteral("Fehler")))
        box.setIcon(QMessageBox::Critical);
    else if (caption.contains(QStringLiteral("Achtung")) ||
             caption.contains(QStringLiteral("Warnung")))
        box.setIcon(buttons == Buttons::Ok ? QMessageBox::Warning : QMessageBox::Question);
    else
        box.setIcon(QMessageBox::Information);
    // long texts with their own line breaks read better unwrapped
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 420px; }"));
    QHash<QAbstractButton*, Answer> answers;
    auto add = [&](const char* label, QMessageBox::ButtonRole role, Answer a) {
        QAbstractButton* b = box.addButton(QString::fromUtf8(label), role);
        answers.insert(b, a);
        return b;
    };
    switch (buttons) {
    case Buttons::Ok:
        box.setEscapeButton(add("OK", QMessageBox::AcceptRole, Answer::Ok));
        break;
    case Buttons::OkCancel:
        add("OK", QMessageBox::AcceptRole, Answer::Ok);
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, Answer::Cancel));
        break;
    case Buttons::YesNo:
        add("Ja", QMessageBox::YesRole, Answer::Yes);
        box.setEscapeButton(add("Nein", QMessageBox::NoRole, Answer::No));
        break;
    case Buttons::YesNoCancel:
        add("Ja", QMessageBox::YesRole, Answer::Yes);
        add("Nein", QMessageBox::NoRole, Answer::No);
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, Answer::Cancel));
        break;
    }
    box.exec();
    const Answer fallback = buttons == Buttons::Ok      ? Answer::Ok
                            : buttons == Buttons::YesNo ? Answer::No
                                                        : Answer::Cancel;
    return answers.value(box.clickedButton(), fallback);
}

void BoxPort::process_events() {
    QApplication::processEvents();
}

Answer WindowPort::message(const QString& caption, const QString& text, Buttons buttons) {
    open_captions << caption;
    Answer a = Answer::Cancel;
    try {
        a = inner_->message(caption, text, buttons);
    } catch (...) {
        open_captions.removeLast();
        throw;
    }
    open_captions.removeLast();
    return a;
}

void WindowPort::status(const QString& line) {
    if (on_status)
        on_status(line);
    inner_->status(line);
}

void WindowPort::progress(int value, int maximum, const QString& text) {
    if (on_progress)
        on_progress(value, maximum, text);
    inner_->progress(value, maximum, text);
}

} // namespace velunda
