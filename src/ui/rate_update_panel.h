#pragma once

#include "mode_panel.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velunda {

class DataModule;

// "Spesensätze aktualisieren": merges a rate update file, or replaces the rate table by the one
// delivered with the program while that file is there and readable.
class RateUpdatePanel : public ModePanel {
    Q_OBJECT
public:
    explicit RateUpdatePanel(DataModule& dm, QWidget* parent = nullptr);

    QString title() const { return QStringLiteral("Spesensätze aktualisieren"); }
    QString help_page() const override;
    QWidget* first_field() override;

    // Asked for the update file by the browse button; the file dialog unless set (tests).
    std::function<QString(QWidget*)> choose_file;
    // True after a merge or a replacement changed the rate table.
    bool changed() const { return changed_; }

    // Shows the page afresh: replacement offered or the merge with its file.
    void prepare();

private:
    void act();
    void merge();
    void replace();
    void browse();

    DataModule& dm_;
    bool replacing_ = false;
    bool changed_ = false;
    QLabel* status_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLineEdit* file_ = nullptr;
    QToolButton* browse_ = nullptr;
    QCheckBox *update_ = nullptr, *add_ = nullptr, *retire_ = nullptr;
    QPushButton* action_ = nullptr;
};

// The delivered rate table can replace the rate table: it is a file that can be read.
bool delivered_table_usable(const QString& path);

} // namespace velunda
