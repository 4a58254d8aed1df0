// What the web view asks of a browser engine, as an interface of its own: the
// engine (Qt WebEngine, Chromium inside) lives in the browser module, which
// the executable carries and the window module loads only when the first page
// is opened. The window module itself never links the engine, so the main
// window and the command line start without it. Both sides include this
// header: the browser module defines the entry, the web view looks it up by
// name and checks the version before it calls anything.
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

// Raised whenever this interface or the entry below changes, so that a
// browser module of another build is refused instead of being called
// through a different layout.
inline constexpr int kBrowserInterfaceVersion = 2;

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

struct BrowserEntry {
    int interfaceVersion;  // kBrowserInterfaceVersion of the module's build
    // A browser whose widget is a child of `parent`, or null.
    BrowserView* (*createBrowser)(QWidget* parent);
};

// The browser module's implementation of createBrowser.
BrowserView* CreateWebEngineBrowser(QWidget* parent);

}  // namespace kemsa::ui

// The browser module's entry, looked up by this name.
extern "C" const kemsa::ui::BrowserEntry* kemsa_web_entry();
inline constexpr char kBrowserEntrySymbol[] = "kemsa_web_entry";
