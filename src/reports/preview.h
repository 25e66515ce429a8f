#pragma once

// The screen preview and paper printing of a print job; the one piece of the reports that
// needs widgets.

#include "print_run.h"

#include <functional>

class QWidget;
class QPrinter;

namespace velunda::reports {

enum class PreviewResult { Closed, Printed, SavedPdf };

// What the preview asks of its caller: the name of the PDF file to write (empty: cancelled),
// and showing a failure.
struct PreviewHooks {
    std::function<QString()> ask_pdf;
    std::function<void(const QString&)> error;
};

// Shows the documents in the print preview at zoom 100 %. The user may print from it or save
// the documents as a PDF file ("Als PDF speichern"). Tells what was produced: a preview that
// was only looked at produced nothing.
PreviewResult preview(const PrintJob& job, QWidget* parent, QPrinter& printer,
                      const PreviewHooks& hooks = {});

// Prints the documents on the printer; false when it could not be started.
bool print(const PrintJob& job, QPrinter& printer);

} // namespace velunda::reports
