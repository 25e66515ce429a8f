/*
 * Starts the program: German locale and Qt texts, a single-instance guard, the data module, and
 * then the main window's event loop, after which the program may launch itself again. The
 * Application subclass catches exceptions that escape any event handler and reports them through
 * the port that main() assigns to it. Until that assignment, caught errors are shown nowhere.
 */
#include "base.h"
#include "boxport.h"
#include "datamodule.h"
#include "main_window.h"
#include "single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTranslator>

using namespace velunda;

namespace {

// Errors that no rule handles are shown and the program goes on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    UserPort* port = nullptr;
    bool notify(QObject* o, QEvent* e) override {
        try {
            return QApplication::notify(o, e);
        } catch (const DbError& err) {
            show(err.text());
        } catch (const Abort&) {
        } catch (const std::exception& err) {
            show(QString::fromLocal8Bit(err.what()));
        }
        // After a caught exception the event counts as not handled; an Abort is swallowed without
        // any message.
        return false;
    }
    void show(const QString& text) {
        if (port)
            port->error(text);
    }
};

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    QLocale::setDefault(de());
    // Qt's own texts (context menus, print and file dialogs) in German as well.
    QTranslator qt_texts;
    if (qt_texts.load(de(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_texts);
    auto guard = std::make_unique<SingleInstance>(SingleInstance::default_name());
    // A second copy exits with 0 once the guard has asked the running copy to come to the front.
    if (guard->another_running())
        return 0;
    QApplication::setApplicationName(kAppTitle);
    BoxPort port;
    app.port = &port;
    std::unique_ptr<DataModule> dm;
    try {
        dm = std::make_unique<DataModule>(port);
    } catch (const DbError& e) {
        port.message(QStringLiteral("Fehler"), engine_start_failure_text(1, e.text()));
        // When the data module cannot be built, the program ends with exit code 1 and no window is
        // created.
        return 1;
    }
    int rc = 0;
    bool restart = false;
    {
        // The window lives in its own scope so that it is destroyed before the data module it
        // refers to is reset.
        MainWindow w(*dm, port, QCoreApplication::applicationDirPath());
        QObject::connect(guard.get(), &SingleInstance::raise_requested, &w, [&w] {
            w.showNormal();
            w.raise();
            w.activateWindow();
        });
        w.synchronous_start();
        rc = app.exec();
        // No restart follows a failed startup, and a failed startup also forces exit code 1.
        restart = w.restart_requested && !w.startup_failed;
        if (w.startup_failed)
            rc = 1;
    }
    dm.reset();
    guard.reset(); // the new copy must find the name free
    if (restart) {
        const QString exe = QCoreApplication::applicationFilePath();
        // The new copy is started detached, in the executable's own folder, with no arguments
        // passed on.
        QProcess::startDetached(exe, {}, QFileInfo(exe).absolutePath());
    }
    return rc;
}
