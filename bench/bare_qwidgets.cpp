// Shows one window and ends once it has been painted: the floor that the
// main window's start-up is measured against. Without arguments the window
// is empty; with "korean" it holds one line of Korean text in NanumGothic,
// to show what drawing any Korean text costs on its own.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
class QuitWhenPainted : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // As the main window's start-up benchmark ends: the loop is left
            // as soon as this paint is done.
            QCoreApplication::exit(0);
        }
        return false;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (argc > 1 && std::strcmp(argv[1], "korean") == 0) {
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("NanumGothic")});
        font.setHintingPreference(QFont::PreferNoHinting);  // as the application draws it
        QApplication::setFont(font);
        window = std::make_unique<QLabel>(QString::fromUtf8("설정에서 전화번호 등록하세요"));
    } else {
        window = std::make_unique<QWidget>();
    }
    QuitWhenPainted quit;
    window->installEventFilter(&quit);
    window->show();
    const int result = app.exec();
    // Ends as the main window's start-up benchmark does: at once, without
    // the teardown of an ordinary end, which is not part of a start.
    std::fflush(nullptr);
    std::_Exit(result);
}
