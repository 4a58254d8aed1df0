// The web view: kemsa's own browser window for the service's pages
// (registration, member details, send results, charges). The window exists
// from the program's start; the browser engine inside it starts the first
// time a page is opened (see ui/browserview.h).
#pragma once

#include "ui/formstorage.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QEventLoop;
class QLabel;
class QVBoxLayout;

namespace kemsa {

namespace ui {
class BrowserView;
}

class TWebview : public QWidget {
    Q_OBJECT
public:
    // `owner`: the web view whose page opened this window, or none. The
    // window is a window of its own either way.
    explicit TWebview(QWidget* owner = nullptr);
    ~TWebview() override;

    // Page addresses and their page queries (CP949 bytes, sent as they are).
    std::string RegisterUrl, MemberUrl, MemberPost, ResultUrl, ResultPost, ChargeUrl, ChargePost;
    QString StorageFile;
    // The last address handed to the browser; empty until the first page.
    std::string LastUrl;
    // An HTML fragment put at the top of the next page other than
    // "about:blank" that finishes loading; empty when none is pending. It
    // is inserted as HTML: only the program's own fixed fragments go here.
    QString NoticeHtml;
    ui::FormStorage FormSt{QStringLiteral("WebFORM")};

    void SetPageAddresses(const std::string& registerUrl, const std::string& memberUrl,
                          const std::string& memberPost, const std::string& resultUrl,
                          const std::string& resultPost, const std::string& chargeUrl,
                          const std::string& chargePost);
    // Keeps the window's placement in section WebFORM of `file`.
    void SetStorageFile(const QString& file);

    // A GET of `address`; the first page of a window comes after "about:blank".
    void ShowUrl(const std::string& address);
    // A POST of `postData` to `address` (form encoded, ended by one 0 byte);
    // without post data a plain GET.
    void PostUrl(const std::string& address, const std::string& postData);
    void ShowRegisterPage();
    void ShowMemberPage();
    void ShowResultPage();
    void ShowChargePage();

    // Shows the window modally; returns when the user has closed it.
    void ShowModal();

    // The browser, once the engine runs (null before the first page, or
    // when the engine could not be started).
    ui::BrowserView* Browser() const { return browser_.get(); }

signals:
    // The top-level document of a navigation finished loading (frames do
    // not count); `ok` is false when it could not be loaded.
    void pageLoaded(const QUrl& url, bool ok);
    // A page of this window opened `window`, a new web view.
    void windowOpened(kemsa::TWebview* window);

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Request {
        QUrl url;
        std::optional<QByteArray> body;  // a POST when set
    };

    bool StartBrowser();
    void Load(const Request& request);
    void OnPageLoaded(const QUrl& url, bool ok);
    ui::BrowserView* OpenNewWindow();

    QVBoxLayout* layout_ = nullptr;
    QLabel* failure_ = nullptr;
    std::unique_ptr<ui::BrowserView> browser_;
    bool startFailed_ = false;
    // "about:blank" is loading before the first page; that page waits here.
    bool blankLoading_ = false;
    std::optional<Request> waiting_;
    QEventLoop* modalLoop_ = nullptr;
};

}  // namespace kemsa
