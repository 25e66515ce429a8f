/*
 * Shows messages as modal QMessageBox dialogs with German button labels. The icon is chosen from
 * words in the caption, and the box is widened to the widest line of its text, within a limit set
 * by the screen. WindowPort sits in front of another port: it passes every call on, while also
 * keeping a stack of the captions shown and echoing status and progress lines to optional
 * callbacks.
 */
#include "boxport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace velunda {

namespace {

// Texts with their own line breaks stay as they are written: the box grows to the widest line as
// far as the screen allows, and only lines wider than that wrap, between words. A minimum width
// on the label would not do: the box then takes the label for narrow, never switches word wrap on
// and cuts long lines off at its right edge.
void fit_to_text(QMessageBox& box, const QString& text) {
    // The box is found by Qt's internal object name for the message label. When there is no such
    // label, or the layout is not a grid, the box keeps Qt's own sizing.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    const int at = grid->indexOf(label);
    if (at < 0)
        return;
    // Polishing first applies the style's font, so the metrics below measure what will be drawn.
    box.ensurePolished();
    // The parent's screen is preferred, so the limit fits the screen the box opens on; without any
    // screen, a width of 1024 is used.
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : box.screen();
    const int screen_width = screen ? screen->availableGeometry().width() : 1024;
    // beyond this width the message box breaks lines inside words
    const int box_limit = screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
    const QFontMetrics fm = label->fontMetrics();
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // room taken beside the text: margins, icon and its indent
    const QMargins m = grid->contentsMargins();
    const int beside = m.left() + m.right() +
                       int(box.iconPixmap().deviceIndependentSize().width()) +
                       2 * std::max(0, grid->horizontalSpacing()) + 20;
    // For example, a widest line of 600, 100 beside it and a limit of 1000 give min(604, 900) =
    // 604.
    const int width = std::min(widest + 4, box_limit - beside);
    int row = 0, col = 0, rows = 0, cols = 0;
    grid->getItemPosition(at, &row, &col, &rows, &cols);
    // A zero-height fixed spacer in the label's cell makes the column at least that wide without
    // changing the row height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), row, col);
}

} // namespace

Answer BoxPort::message(const QString& caption, const QString& text, Buttons buttons) {
    // "\r\n" becomes "\n", so the lines measured in fit_to_text match the lines shown, with no
    // stray carriage return.
    QMessageBox box(QMessageBox::NoIcon, caption,
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // The words are matched as substrings anywhere in the caption, and "Fehler" is checked first.
    if (caption.contains(QStringLiteral("Fehler")))
        box.setIcon(QMessageBox::Critical);
    else if (caption.contains(QStringLiteral("Achtung")) ||
             caption.contains(QStringLiteral("Warnung")))
        box.setIcon(buttons == Buttons::Ok ? QMessageBox::Warning : QMessageBox::Question);
    else
        box.setIcon(QMessageBox::Information);
    QHash<QAbstractButton*, Answer> answers;
    auto add = [&](const char* label, QMessageBox::ButtonRole role, Answer a) {
        QAbstractButton* b = box.addButton(QString::fromUtf8(label), role);
        answers.insert(b, a);
        return b;
    };
    switch (buttons) {
    case Buttons::Ok:
        // With a single OK button, Esc also answers Ok.
        box.setEscapeButton(add("OK", QMessageBox::AcceptRole, Answer::Ok));
        break;
    case Buttons::OkCancel:
        add("OK", QMessageBox::AcceptRole, Answer::Ok);
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, Answer::Cancel));
        break;
    case Buttons::YesNo:
        box.setDefaultButton(
            qobject_cast<QPushButton*>(add("Ja", QMessageBox::YesRole, Answer::Yes)));
        box.setEscapeButton(add("Nein", QMessageBox::NoRole, Answer::No));
        break;
    case Buttons::YesNoDefaultNo: {
        add("Ja", QMessageBox::YesRole, Answer::Yes);
        QAbstractButton* no = add("Nein", QMessageBox::NoRole, Answer::No);
        box.setDefaultButton(qobject_cast<QPushButton*>(no));
        box.setEscapeButton(no);
        break;
    }
    case Buttons::YesNoCancel:
        add("Ja", QMessageBox::YesRole, Answer::Yes);
        add("Nein", QMessageBox::NoRole, Answer::No);
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, Answer::Cancel));
        break;
    }
    // The buttons and icon are set first, because the icon's width enters the room counted beside
    // the text.
    fit_to_text(box, box.text());
    box.exec();
    // Closing the box without a mapped button leaves clickedButton unmatched, so the most cautious
    // choice is returned: for example, No for YesNo and Cancel for OkCancel.
    const Answer fallback = buttons == Buttons::Ok ? Answer::Ok
                            : buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo
                                ? Answer::No
                                : Answer::Cancel;
    return answers.value(box.clickedButton(), fallback);
}

void BoxPort::process_events() {
    QApplication::processEvents();
}

Answer WindowPort::message(const QString& caption, const QString& text, Buttons buttons) {
    // The caption stays on the list exactly while the inner box is open; it is removed on both the
    // normal path and the exception path, so nested boxes unwind in order.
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
    // The window's callback sees the line before the inner port.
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
