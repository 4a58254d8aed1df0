// What the web view asks of a browser engine, as an interface of its own: the
// engine (Qt WebEngine, Chromium inside) lives in the library kemsa_web, which
// the window library loads only when the first page is opened. The window
// library itself never links the engine, so the main window and the command
// line start without it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace kemsa::ui {

// Raised whenever this interface changes, so that a kemsa_web of another
// build is refused instead of being called through a different layout.
inline constexpr int kBrowserInterfaceVersion = 1;

class BrowserView {
public:
    using Header = std::pair<QByteArray, QByteArray>;

    // Reports of the engine. Every handler may be empty.
    struct Events {
        // The top-level document of a navigation finished loading (frames
        // report nothing); `ok` is false when it could not be loaded.
        std::function<void(const QUrl& url, bool ok)> pageLoaded;
        // A page asks for a new window (a link with a target, window.open):
        // the browser of the window that takes the request, or null to refuse.
        std::function<BrowserView*()> newWindowRequested;
    };

    virtual ~BrowserView() = default;

    // The widget that shows the page; its parent owns it.
    virtual QWidget* Widget() = 0;
    virtual void SetEvents(Events events) = 0;

    // A plain fetch (GET).
    virtual void Navigate(const QUrl& url) = 0;
    // A POST of `body`, byte for byte, with the extra request headers.
    virtual void Post(const QUrl& url, const std::vector<Header>& headers,
                      const QByteArray& body) = 0;
    // Puts an HTML fragment at the start of the body of the page shown now.
    virtual void InsertAtBodyStart(const QString& html) = 0;
    // Runs a script in an isolated world of the page shown now (it sees the
    // document, not the page's own scripts) and hands its result to `done`.
    virtual void RunScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
};

}  // namespace kemsa::ui

// The factory kemsa_web exports: a browser whose widget is a child of
// `parent`, or null when `interfaceVersion` is not the library's.
using KemsaCreateBrowserFn = kemsa::ui::BrowserView* (*)(int interfaceVersion, QWidget* parent);
inline constexpr char kKemsaCreateBrowserSymbol[] = "kemsa_web_create_browser";
