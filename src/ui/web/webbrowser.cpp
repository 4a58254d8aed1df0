// The browser module: the browser of the web view on Qt WebEngine. Loaded by
// the window module the first time a page is opened; nothing else links it.
#include "core/logging.h"
#include "ui/browserview.h"
#include "ui/web/sandbox.h"

#include <QChildEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kemsa::web {
namespace {

// `text` as a JavaScript string literal that nothing in it can end: every
// ASCII character but letters, digits and the blank, and the two line
// separators JavaScript treats as line ends, are written as \uXXXX.
QString JsStringLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || u == ' ' ||
                           (u >= 0x80 && u != 0x2028 && u != 0x2029);
        if (plain)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
    }
    out += QLatin1Char('"');
    return out;
}

// Ctrl+N would ask for a new window in the browsers users know; here it is
// swallowed before the page sees it. Every other key goes on to the page.
bool IsNewWindowKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_N && key->modifiers().testFlag(Qt::ControlModifier);
}

// A download (the application form behind the registration notice) is saved
// where the user says; without an answer it is dropped.
void SaveDownload(QWebEngineDownloadRequest* download)
{
    QWidget* view = QWebEngineView::forPage(download->page());
    const QString suggested =
        QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    const QString path =
        QFileDialog::getSaveFileName(view ? view->window() : nullptr, QString(), suggested);
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    const QString saved = target.absoluteFilePath();
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, download,
                     [download, saved](QWebEngineDownloadRequest::DownloadState state) {
                         if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                             qCWarning(lcUi, "the download to %s failed: %s",
                                       qPrintable(LogPath(saved)),
                                       qPrintable(download->interruptReasonString()));
                     });
    download->accept();
}

class WebBrowser;

class EngineView final : public QWebEngineView {
public:
    EngineView(WebBrowser& owner, QWidget* parent) : QWebEngineView(parent), owner_(owner)
    {
        installEventFilter(this);
    }

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

    // The engine creates the widget that takes the keys (its render widget)
    // when a page first shows, and anew after some navigations.
    void childEvent(QChildEvent* event) override
    {
        if (event->added() && event->child()->isWidgetType())
            event->child()->installEventFilter(this);
        QWebEngineView::childEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (IsNewWindowKey(event))
            return true;
        return QWebEngineView::eventFilter(watched, event);
    }

private:
    WebBrowser& owner_;
};

class WebBrowser final : public ui::BrowserView {
public:
    explicit WebBrowser(QWidget* parent) : view_(new EngineView(*this, parent))
    {
        // No menu of the engine's own (back, reload, view source) on a right click.
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        // Pages may play their background sounds and videos without a click first.
        view_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        QObject::connect(view_->page(), &QWebEnginePage::loadFinished, view_, [this](bool ok) {
            if (events_.pageLoaded)
                events_.pageLoaded(view_->url(), ok);
        });
        // A page's window.close() is not connected to anything: the page
        // never closes the window, only the user does.
    }

    ~WebBrowser() override { delete view_.data(); }

    QWidget* Widget() override { return view_; }
    void SetEvents(Events events) override { events_ = std::move(events); }
    const Events& CurrentEvents() const { return events_; }
    QWebEngineView* View() const { return view_; }

    void Navigate(const QUrl& url) override
    {
        if (view_)
            view_->load(url);
    }

    void Post(const QUrl& url, const std::vector<Header>& headers, const QByteArray& body) override
    {
        if (!view_)
            return;
        QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
        for (const auto& [name, value] : headers)
            request.setHeader(name, value);
        request.setPostData(body);
        view_->load(request);
    }

    void InsertAtBodyStart(const QString& html) override
    {
        RunScript(QStringLiteral("if (document.body) document.body.insertAdjacentHTML("
                                 "'afterbegin', %1);")
                      .arg(JsStringLiteral(html)),
                  {});
    }

    void RunScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        if (!view_)
            return;
        view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                     [done = std::move(done)](const QVariant& result) {
                                         if (done)
                                             done(result);
                                     });
    }

private:
    QPointer<EngineView> view_;
    Events events_;
};

QWebEngineView* EngineView::createWindow(QWebEnginePage::WebWindowType)
{
    const auto& request = owner_.CurrentEvents().newWindowRequested;
    auto* other = request ? dynamic_cast<WebBrowser*>(request()) : nullptr;
    return other ? other->View() : nullptr;  // null refuses the new window
}

}  // namespace
}  // namespace kemsa::web

kemsa::ui::BrowserView* kemsa::ui::CreateWebEngineBrowser(QWidget* parent)
{
    try {
        static const bool engineReady = [] {
            kemsa::web::PrepareSandbox();
            QObject::connect(QWebEngineProfile::defaultProfile(),
                             &QWebEngineProfile::downloadRequested, &kemsa::web::SaveDownload);
            return true;
        }();
        Q_UNUSED(engineReady);
        return new kemsa::web::WebBrowser(parent);
    } catch (...) {
        kemsa::LogCaught(kemsa::lcUi(), QtWarningMsg, "starting the browser failed");
        return nullptr;
    }
}

extern "C" Q_DECL_EXPORT const kemsa::ui::BrowserEntry* kemsa_web_entry()
{
    static const kemsa::ui::BrowserEntry entry = {kemsa::ui::kBrowserInterfaceVersion,
                                                  &kemsa::ui::CreateWebEngineBrowser};
    return &entry;
}
