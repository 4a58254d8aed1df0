// kemsa-web-shot: opens a local page as the registration page in the web
// view (the registration notice goes on top of it, as on the service's page)
// and saves a picture of the window, for the README. With --timing it also
// tells how long the page took to show, the browser engine's start included,
// and how much memory the engine added (Linux: proportional set sizes).
//
//   kemsa-web-shot PAGE.html OUT.png [--timing]
#include "ui/servicepages.h"
#include "ui/uikit.h"
#include "ui/webform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

// Proportional set size of a process in KiB (shared pages divided among
// their users), 0 when unknown.
qint64 PssKiB(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

qint64 ParentPid(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(1).toLongLong();
}

// This process and everything it started (the engine's helper processes).
QList<qint64> ProcessTree(qint64 root)
{
    QList<qint64> tree{root};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const QString& pid : all) {
            bool number = false;
            const qint64 id = pid.toLongLong(&number);
            if (number && ParentPid(pid) == tree[i] && !tree.contains(id))
                tree << id;
        }
    }
    return tree;
}

qint64 TreePssKiB()
{
    qint64 total = 0;
    for (qint64 pid : ProcessTree(QCoreApplication::applicationPid()))
        total += PssKiB(pid);
    return total;
}

// Whether the picture shows anything but an empty white page.
bool ShowsSomething(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 4) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 4) {
            if (qGray(line[x]) < 200)
                return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--timing") != 0)) {
        std::fputs("usage: kemsa-web-shot PAGE.html OUT.png [--timing]\n", stderr);
        return 2;
    }
    const bool timing = argc == 4;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    kemsa::ui::ApplyKoreanFont();
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QUrl page =
        QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());

    kemsa::TWebview view;
    view.show();
    const qint64 before = timing ? TreePssKiB() : 0;
    QElapsedTimer clock;
    clock.start();
    view.RegisterUrl = page.toEncoded().toStdString();
    view.ShowRegisterPage();

    // The page is shown once it has loaded, the notice is in it, and two
    // pictures in a row show the same non-empty window.
    int status = 1;
    bool loaded = false;
    qint64 loadedAt = 0;
    qint64 shownAt = 0;  // the first picture with the page in it
    QImage last;
    QObject::connect(&view, &kemsa::TWebview::pageLoaded, &view, [&](const QUrl& url, bool ok) {
        if (url == page && ok) {
            loaded = true;
            loadedAt = clock.elapsed();
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&]() {
        if (clock.elapsed() > 30000) {
            std::fputs("kemsa-web-shot: the page did not show within 30 s\n", stderr);
            app.quit();
            return;
        }
        if (!loaded || !view.NoticeHtml.isEmpty())
            return;
        const QImage image = view.grab().toImage();
        const bool something = ShowsSomething(image);
        if (something && shownAt == 0)
            shownAt = clock.elapsed();
        if (!something || image != last) {
            last = image;
            return;
        }
        poll.stop();
        if (!image.save(out)) {
            std::fprintf(stderr, "kemsa-web-shot: cannot write %s\n", argv[2]);
        } else {
            status = 0;
            if (timing) {
                const qint64 added = TreePssKiB() - before;
                std::printf("page loaded after %lld ms, shown after %lld ms (browser engine start "
                            "included)\nmemory added by the engine: %.1f MiB (PSS of this process "
                            "and its helper processes)\n",
                            static_cast<long long>(loadedAt), static_cast<long long>(shownAt),
                            added / 1024.0);
            }
        }
        app.quit();
    });
    poll.start(50);
    app.exec();
    return status;
}
