#include "preview.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

namespace velunda::reports {

bool print(const PrintJob& job, QPrinter& printer) {
    printer.setFullPage(true);
    return render(job.pages(), printer);
}

bool preview(const PrintJob& job, QWidget* parent, QPrinter& printer) {
    printer.setFullPage(true);
    QPrintPreviewDialog dlg(&printer, parent);
    bool printed = false;
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
        printed = render(job.pages(), *p) && p->outputFormat() == QPrinter::NativeFormat;
    });
    // The dialog fits the page into its window when it opens; the pages are shown at 100 %.
    QTimer::singleShot(0, &dlg, [&dlg] {
        if (auto* w = dlg.findChild<QPrintPreviewWidget*>()) {
            w->setZoomMode(QPrintPreviewWidget::CustomZoom);
            w->setZoomFactor(1.0);
        }
    });
    dlg.exec();
    return printed;
}

} // namespace velunda::reports
