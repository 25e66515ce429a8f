#pragma once

// The screen preview and paper printing of a print job; the one piece of the reports that
// needs widgets.

#include "print_run.h"

class QWidget;
class QPrinter;

namespace velunda::reports {

// Shows the documents in the print preview at zoom 100 %; returns whether the user printed
// from it.
bool preview(const PrintJob& job, QWidget* parent, QPrinter& printer);

// Prints the documents on the printer; false when it could not be started.
bool print(const PrintJob& job, QPrinter& printer);

} // namespace velunda::reports
