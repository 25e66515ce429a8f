/*
 * Builds a horizontal row of record tool buttons, one for each non-empty hint, and keys them by
 * their Btn index. A click is re-emitted as clicked with that index. Visibility is set from
 * outside through show_only and show_all. move turns the four movement indices into cursor calls.
 */
#include "navigator.h"

#include "cursor.h"

#include <QHBoxLayout>

namespace velunda {

namespace {
// Entry i names and draws the button for Btn(i); both arrays have nine entries in Btn order.
const char* const kNames[] = {"first",  "prior", "next", "last",  "insert",
                              "delete", "edit",  "post", "cancel"};
// Glyphs a German office user knows from record navigators.
const char* const kGlyphs[] = {"|◀", "◀", "▶", "▶|", "+", "−", "▲", "✔", "✖"};
} // namespace

Navigator::Navigator(const QStringList& hints, const QString& object_name, QWidget* parent)
    : QWidget(parent) {
    setObjectName(object_name);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    // Hints after the ninth are ignored. An empty hint creates no button, so button() returns null
    // for that index.
    for (int i = 0; i < hints.size() && i < 9; ++i) {
        if (hints[i].isEmpty())
            continue;
        auto* b = new QToolButton(this);
        b->setObjectName(object_name + u'_' + QString::fromLatin1(kNames[i]));
        b->setText(QString::fromUtf8(kGlyphs[i]));
        b->setToolTip(hints[i]);
        b->setFixedSize(26, 24);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { emit clicked(i); });
        lay->addWidget(b);
        buttons_.insert(i, b);
    }
    lay->addStretch();
}

void Navigator::show_only(std::initializer_list<Btn> buttons) {
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        it.value()->setVisible(std::find(buttons.begin(), buttons.end(), it.key()) !=
                               buttons.end());
}

void Navigator::show_all() {
    for (auto* b : buttons_)
        b->setVisible(true);
}

bool Navigator::is_shown(Btn b) const {
    auto* btn = buttons_.value(b);
    // Uses isHidden rather than isVisible, so a button counts as shown even while its parent is
    // not yet on screen.
    return btn && !btn->isHidden();
}

QList<Navigator::Btn> Navigator::shown() const {
    QList<Btn> out;
    for (int i = 0; i < 9; ++i)
        if (is_shown(Btn(i)))
            out << Btn(i);
    return out;
}

bool Navigator::move(Cursor& c, int button) {
    switch (button) {
    case First:
        c.first();
        return true;
    case Prior:
        c.prior();
        return true;
    case Next:
        c.next();
        return true;
    case Last:
        c.last();
        return true;
    default:
        return false;
    }
}

} // namespace velunda
