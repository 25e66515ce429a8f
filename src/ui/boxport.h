#pragma once

#include "userport.h"

#include <QHash>
#include <functional>

class QAbstractButton;

namespace velunda {

// Message boxes with German button texts, whatever the system language.
class BoxPort : public UserPort {
public:
    Answer message(const QString& caption, const QString& text,
                   Buttons buttons = Buttons::Ok) override;
    void status(const QString&) override {}
    void process_events() override;
};

// What the main window hands to the lower layers: every message goes to the inner port (message
// boxes, or a script in tests); status lines also land in the window's status list.
class WindowPort : public UserPort {
public:
    explicit WindowPort(UserPort& inner) : inner_(&inner) {}
    void set_inner(UserPort& inner) { inner_ = &inner; }
    UserPort& inner() const { return *inner_; }

    Answer message(const QString& caption, const QString& text,
                   Buttons buttons = Buttons::Ok) override;
    void status(const QString& line) override;
    void progress(int value, int maximum, const QString& text) override;
    void error(const QString& text) override { inner_->error(text); }
    void process_events() override { inner_->process_events(); }

    std::function<void(const QString&)> on_status;
    std::function<void(int, int, const QString&)> on_progress;
    // Captions of the message boxes open right now (the user-data check looks at them).
    QStringList open_captions;

private:
    UserPort* inner_;
};

} // namespace velunda
