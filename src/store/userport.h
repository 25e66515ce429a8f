#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace velunda {

// YesNoDefaultNo: Ja/Nein where Enter answers Nein, for questions before data is destroyed.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class Answer { Ok, Cancel, Yes, No };

// The one way the lower layers reach the user: messages and questions, the status list of
// the main window, and progress of long work. The window answers with message boxes; tests
// and velunda-cli answer from a script and record what was shown.
class UserPort {
public:
    virtual ~UserPort() = default;
    virtual Answer message(const QString& caption, const QString& text,
                           Buttons buttons = Buttons::Ok) = 0;
    virtual void status(const QString& line) = 0;
    virtual void progress(int /*value*/, int /*maximum*/, const QString& /*text*/ = {}) {}
    // Errors that no rule handles: the application's error display.
    virtual void error(const QString& text);
    // Lets pending window messages run during long loops.
    virtual void process_events() {}
};

// Records every message; answers questions from a queue, else with a default.
class ScriptedPort : public UserPort {
public:
    struct Shown {
        QString caption;
        QString text;
        Buttons buttons;
        Answer answer;
    };
    explicit ScriptedPort(bool yes_to_all = false) : yes_(yes_to_all) {}

    Answer message(const QString& caption, const QString& text, Buttons buttons) override;
    void status(const QString& line) override { status_lines.push_back(line); }
    void progress(int value, int maximum, const QString& text) override;

    void answer_next(Answer a) { answers_.push_back(a); }
    void set_yes_to_all(bool yes) { yes_ = yes; }
    void clear() { shown.clear(), status_lines.clear(); }
    // The texts shown, as "CAPTION: TEXT".
    QStringList texts() const;

    std::vector<Shown> shown;
    QStringList status_lines;
    int last_progress = -1;

private:
    std::deque<Answer> answers_;
    bool yes_;
};

// The answer a script gives when none is queued: Yes/OK with yes_to_all, otherwise No/Cancel.
Answer default_answer(Buttons buttons, bool yes);

// The question before a record is deleted ("Datensatz löschen?", default answer Nein); true when
// the user answered Ja.
bool confirm_delete(UserPort& port);

} // namespace velunda
