#include "preview.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>

namespace velunda::reports {

bool print(const PrintJob& job, QPrinter& printer) {
    printer.setFullPage(true);
    return render(job.pages(), printer);
}

PreviewResult preview(const PrintJob& job, QWidget* parent, QPrinter& printer,
                      const PreviewHooks& hooks) {
    printer.setFullPage(true);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("printPreview"));
    PreviewResult result = PreviewResult::Closed;
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
        // The pages shown on the screen are drawn through the preview's own engine; any other
        // paint is the print the user asked for.
        const bool on_screen =
            p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Picture;
        if (render(job.pages(), *p) && !on_screen)
            result = PreviewResult::Printed;
    });
    if (hooks.ask_pdf) {
        auto* save = new QAction(QStringLiteral("Als PDF speichern"), &dlg);
        save->setObjectName(QStringLiteral("savePdf"));
        save->setToolTip(QStringLiteral("Als PDF-Datei speichern"));
        QObject::connect(save, &QAction::triggered, &dlg, [&] {
            const QString file = hooks.ask_pdf();
            if (file.isEmpty())
                return;
            QString error;
            if (!write_pdf(job.pages(), file, &error)) {
                if (hooks.error)
                    hooks.error(error);
                return;
            }
            result = PreviewResult::SavedPdf;
            dlg.accept();
        });
        if (auto* bar = dlg.findChild<QToolBar*>())
            bar->addAction(save);
        else
            dlg.addAction(save);
    }
    // The dialog fits the page into its window when it opens; the pages are shown at 100 %.
    QTimer::singleShot(0, &dlg, [&dlg] {
        if (auto* w = dlg.findChild<QPrintPreviewWidget*>()) {
            w->setZoomMode(QPrintPreviewWidget::CustomZoom);
            w->setZoomFactor(1.0);
        }
        // the zoom field follows the page only on the next change of the preview
        if (auto* z = dlg.findChild<QComboBox*>(); z && z->lineEdit())
            z->lineEdit()->setText(QStringLiteral("100%"));
    });
    // room for a page at 100 %: most of the window it was opened from
    if (parent)
        dlg.resize(parent->window()->size() * 0.9);
    dlg.exec();
    return result;
}

} // namespace velunda::reports
