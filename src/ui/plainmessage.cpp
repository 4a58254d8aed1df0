// A plain message box for the command line, loaded only when a display exists.
#include <QApplication>
#include <QMessageBox>

#include <memory>

extern "C" Q_DECL_EXPORT int kemsa_ui_show_plain_message(const char* utf8)
{
    if (!utf8 || !*utf8)
        return 1;
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kemsa";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return 0;  // a non-widget application object is running: cannot show a box
    }
    QString text = QString::fromUtf8(utf8);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.exec();
    return 1;
}
