#pragma once

#include <QTreeWidget>

namespace velunda {

// The overview of the trip shown: the trip's dates, below them its stations in their order.
class StationTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit StationTree(QWidget* parent = nullptr);
    void show_trip(const QString& trip, const QStringList& stations);

signals:
    void station_chosen(int index); // in the order shown
};

} // namespace velunda
