#pragma once

#include "master_page.h"

class QComboBox;
class QGridLayout;
class QLineEdit;

namespace velunda {
class DataModule;
}

namespace velunda {

// The pages of the master-data dialog, in tab order.
QList<MasterPageWidget*> make_master_pages(MasterDataDialog& dlg);
MasterPageWidget* make_rates_page(MasterDataDialog& dlg);
MasterPageWidget* make_settings_page(MasterDataDialog& dlg);

// Form helpers of the pages.
QLineEdit* line_edit(QWidget* parent, const char* name);
// A caption and its field in a grid row; the caption is the field's buddy.
void add_row(QGridLayout* g, int row, int col, const QString& caption, QWidget* field);
// Replaces a list's entries (shown text, stored value) without signalling a choice.
void fill_combo(QComboBox* box, const QStringList& texts, const QStringList& values);
// Whether the current user wants hints shown.
bool hints_on(DataModule& dm);

} // namespace velunda
