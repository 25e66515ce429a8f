#pragma once

#include <QHash>
#include <QToolButton>
#include <QWidget>

namespace velunda {

class Cursor;

// A row of record buttons. Which buttons are shown is the controller's decision.
class Navigator : public QWidget {
    Q_OBJECT
public:
    enum Btn { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };
    // hints in the order of Btn; an empty hint leaves that button out
    Navigator(const QStringList& hints, const QString& object_name, QWidget* parent = nullptr);

    void show_only(std::initializer_list<Btn> buttons);
    void show_all();
    bool is_shown(Btn b) const;
    QToolButton* button(Btn b) const { return buttons_.value(b); }
    QList<Btn> shown() const;

    // Moves a table object as the button does; false for a button that does not move.
    static bool move(Cursor& c, int button);

signals:
    void clicked(int btn);

private:
    QHash<int, QToolButton*> buttons_;
};

} // namespace velunda
