#pragma once

#include "mode_panel.h"
#include "print_options.h"
#include "userport.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace velunda {

class DateField;

// The selection panel: the trip filter's criteria (period with its steps, customer, group, the
// two states), and for the print runs and the export their options. One panel serves every use;
// it keeps the period and the formats between uses.
class FilterPanel : public ModePanel {
    Q_OBJECT
public:
    explicit FilterPanel(UserPort& port, QWidget* parent = nullptr);

    // Prepares the panel for a use: caption, heading, the groups shown, the lists, and the
    // presets of the user's settings.
    void show_for(reports::PanelUse use, bool preview, const reports::Rec& user,
                  const reports::PanelLists& lists);
    // What the user chose; read after the panel finished with QDialog::Accepted.
    const reports::PanelChoice& choice() const { return choice_; }
    reports::PanelChoice& choice() { return choice_; }
    reports::PanelUse use() const { return use_; }
    // Sets the period fields (the accounting of the current trip takes the trip's dates).
    void set_period(const QDate& from, const QDate& to);
    void set_printer_name(const QString& name);

    QString help_page() const override { return form_.help_page; }
    QWidget* first_field() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void step(bool by_year, int delta);
    void criteria_toggled();
    void listing_toggled();
    void weiter();
    void show_choice();
    QWidget* next_after(QWidget* w) const;

    UserPort& port_;
    reports::PanelUse use_ = reports::PanelUse::TripFilter;
    reports::PanelForm form_;
    reports::PanelChoice choice_;

    QLabel* heading_;
    QGroupBox *filter_box_, *listing_box_, *extra_box_, *page_box_, *export_box_;
    DateField *von_, *bis_, *druckdatum_;
    QComboBox *kunde_, *gruppe_, *fahrzeug_;
    QLabel *fahrzeug_label_, *druckdatum_label_, *drucker_;
    QCheckBox *nicht_gedruckt_, *nicht_erhalten_, *einzel_, *rechnung_, *bar_, *spesen_, *pkw_,
        *bank_, *markieren_;
    QRadioButton *hoch_, *quer_, *intern_, *excel_, *datev_;
    QPushButton *abbrechen_, *weiter_;
};

} // namespace velunda
