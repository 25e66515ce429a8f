/*
 * Shows one trip as a root item with its stations as children, and reports a clicked station by
 * its row.
 */
#include "station_tree.h"

namespace velunda {

StationTree::StationTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("stationTree"));
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The trip's root item has no parent, so clicking it emits nothing; indexOfChild gives the
        // station's row below the root.
        if (item && item->parent())
            emit station_chosen(item->parent()->indexOfChild(item));
    });
}

void StationTree::show_trip(const QString& trip, const QStringList& stations) {
    clear();
    auto* root = new QTreeWidgetItem(this, {trip});
    for (const QString& s : stations)
        new QTreeWidgetItem(root, {s});
    expandAll();
}

} // namespace velunda
