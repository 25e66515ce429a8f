#include "preview.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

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
    if (auto* w = dlg.findChild<QPrintPreviewWidget*>()) {
        w->setZoomMode(QPrintPreviewWidget::CustomZoom);
        w->setZoomFactor(1.0);
    }
    dlg.exec();
    return printed;
}

} // namespace velunda::reports
