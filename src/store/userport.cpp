/*
 * Gives UserPort its default error display and ScriptedPort its scripted behaviour. Each message
 * takes the next queued answer or, when the queue is empty, the default for its buttons, and is
 * recorded with the answer it got.
 */
#include "userport.h"

#include "base.h"

namespace velunda {

void UserPort::error(const QString& text) {
    message(kAppTitle, text, Buttons::Ok);
}

// Example: YesNoCancel with yes false gives Cancel, not No, so an unscripted run abandons rather
// than declines.
Answer default_answer(Buttons buttons, bool yes) {
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return yes ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
        return yes ? Answer::Yes : Answer::No;
    case Buttons::YesNoCancel:
        return yes ? Answer::Yes : Answer::Cancel;
    }
    // Reached only for a value outside the enumeration.
    return Answer::Cancel;
}

Answer ScriptedPort::message(const QString& caption, const QString& text, Buttons buttons) {
    Answer a = default_answer(buttons, yes_);
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    }
    shown.push_back({caption, text, buttons, a});
    return a;
}

// Only the value is kept; the maximum and the text are ignored.
void ScriptedPort::progress(int value, int, const QString&) {
    last_progress = value;
}

QStringList ScriptedPort::texts() const {
    QStringList out;
    for (const auto& s : shown)
        out << s.caption + QStringLiteral(": ") + s.text;
    return out;
}

// Any answer but Yes, queued or default, keeps the record.
bool confirm_delete(UserPort& port) {
    return port.message(QStringLiteral("Achtung"), QStringLiteral("Datensatz löschen?"),
                        Buttons::YesNoDefaultNo) == Answer::Yes;
}

} // namespace velunda
