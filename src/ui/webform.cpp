#include "ui/webform.h"

#include "app/cli.h"
#include "app/modules.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "ui/browserview.h"
#include "ui/servicepages.h"
#include "ui/uikit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// A program that links the browser code itself (the web view's test) has the
// entry at hand; the window module has not, and the image is loaded.
#pragma weak kemsa_web_entry

namespace kemsa {
namespace {

constexpr int kInitialWidth = 775;
constexpr int kInitialHeight = 639;
// A page's new window opens this far up and to the left of its opener.
constexpr int kNewWindowOffset = 20;
const QUrl kBlank(QStringLiteral("about:blank"));

// The browser module's entry, loaded from the image the executable carries
// (or the copy a test links) on the first page, and kept: the engine cannot
// be unloaded once started. A failure is reported on kemsa.core.
const ui::BrowserEntry* BrowserModule(QString& error)
{
    return LoadModuleEntry<ui::BrowserEntry>(ProgramModule::Browser, kBrowserEntrySymbol,
                                             &kemsa_web_entry, ui::kBrowserInterfaceVersion, error);
}

// An address as the browser takes it: the bytes kept (a byte outside ASCII
// is sent percent-encoded, as it stands), surrounding blanks dropped, and
// "http://" assumed when no scheme is given.
QUrl AddressUrl(const std::string& address)
{
    const QByteArray bytes = QByteArray::fromStdString(TrimBytes(address));
    QUrl url = QUrl::fromEncoded(bytes, QUrl::TolerantMode);
    if (url.scheme().isEmpty() && !bytes.isEmpty())
        url = QUrl::fromEncoded("http://" + bytes, QUrl::TolerantMode);
    return url;
}

}  // namespace

TWebview::TWebview(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("Info"));
    resize(kInitialWidth, kInitialHeight);
    // Closing a page window never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

TWebview::~TWebview()
{
    if (modalLoop_)
        modalLoop_->quit();
    // The browser's widget goes with the browser, before this window's children.
    browser_.reset();
}

void TWebview::SetPageAddresses(const std::string& registerUrl, const std::string& memberUrl,
                                const std::string& memberPost, const std::string& resultUrl,
                                const std::string& resultPost, const std::string& chargeUrl,
                                const std::string& chargePost)
{
    RegisterUrl = registerUrl;
    MemberUrl = memberUrl;
    MemberPost = memberPost;
    ResultUrl = resultUrl;
    ResultPost = resultPost;
    ChargeUrl = chargeUrl;
    ChargePost = chargePost;
}

void TWebview::SetStorageFile(const QString& file)
{
    StorageFile = file;
    FormSt.SetIniFile(file);
    FormSt.SetActive(true);
}

void TWebview::ShowUrl(const std::string& address)
{
    try {
        const Request page{AddressUrl(address), std::nullopt};
        if (LastUrl.empty() && !blankLoading_ && StartBrowser()) {
            // The first page of a window comes after an empty document.
            blankLoading_ = true;
            waiting_ = page;
            browser_->Navigate(kBlank);
        } else {
            Load(page);
        }
        LastUrl = address;
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "opening a page failed");
    }
}

void TWebview::PostUrl(const std::string& address, const std::string& postData)
{
    try {
        Request page{AddressUrl(address), std::nullopt};
        if (!postData.empty()) {
            // The form's bytes as they are, and the 0 byte that ends them.
            QByteArray body = QByteArray::fromStdString(postData);
            body.append('\0');
            page.body = body;
        }
        Load(page);
        LastUrl = address;
    } catch (...) {
        // Not the form: it carries the account and its password.
        LogCaught(lcUi(), QtWarningMsg, "posting to a page failed");
    }
}

void TWebview::ShowRegisterPage()
{
    NoticeHtml = RegistrationNoticeHtml();
    if (!TrimBytes(RegisterUrl).empty())
        ShowUrl(RegisterUrl);
}

void TWebview::ShowMemberPage()
{
    if (!TrimBytes(MemberUrl).empty() && !TrimBytes(MemberPost).empty())
        PostUrl(MemberUrl, MemberPost);
}

void TWebview::ShowResultPage()
{
    if (!TrimBytes(ResultUrl).empty() && !TrimBytes(ResultPost).empty())
        PostUrl(ResultUrl, ResultPost);
}

void TWebview::ShowChargePage()
{
    if (!TrimBytes(ChargeUrl).empty() && !TrimBytes(ChargePost).empty())
        PostUrl(ChargeUrl, ChargePost);
}

void TWebview::ShowModal()
{
    if (modalLoop_)
        return;  // already shown modally; that call returns when it closes
    if (!isVisible())
        setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    if (!isVisible())
        return;
    QPointer<TWebview> self(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return;  // destroyed while shown
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
}

void TWebview::setVisible(bool visible)
{
    // The stored placement is applied before the window appears.
    if (visible && !isVisible() && FormSt.Active())
        FormSt.Restore(*this);
    QWidget::setVisible(visible);
}

void TWebview::closeEvent(QCloseEvent* event)
{
    if (isVisible() && FormSt.Active())
        FormSt.Store(*this);
    QWidget::closeEvent(event);
}

void TWebview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide from the window system (minimizing) is no close.
    if (modalLoop_ && !event->spontaneous())
        modalLoop_->quit();
}

bool TWebview::StartBrowser()
{
    if (browser_)
        return true;
    if (startFailed_)
        return false;
    QString error;
    if (const ui::BrowserEntry* entry = BrowserModule(error))
        browser_.reset(entry->createBrowser(this));
    if (!browser_) {
        // The window says why it stays empty.
        startFailed_ = true;
        failure_ = new QLabel(ui::Ko("웹 브라우저를 시작할 수 없습니다.") + QStringLiteral("\n") +
                                  (error.isEmpty() ? QStringLiteral("kemsa_web") : error),
                              this);
        failure_->setAlignment(Qt::AlignCenter);
        failure_->setWordWrap(true);
        layout_->addWidget(failure_);
        return false;
    }
    layout_->addWidget(browser_->Widget());
    ui::BrowserView::Events events;
    events.pageLoaded = [this](const QUrl& url, bool ok) { OnPageLoaded(url, ok); };
    events.newWindowRequested = [this]() { return OpenNewWindow(); };
    browser_->SetEvents(std::move(events));
    return true;
}

void TWebview::Load(const Request& request)
{
    if (blankLoading_) {
        waiting_ = request;  // the latest request follows the empty document
        return;
    }
    if (!StartBrowser())
        return;
    if (request.body) {
        browser_->Post(request.url,
                       {{QByteArrayLiteral("Content-Type"),
                         QByteArrayLiteral("application/x-www-form-urlencoded")}},
                       *request.body);
    } else {
        browser_->Navigate(request.url);
    }
}

void TWebview::OnPageLoaded(const QUrl& url, bool ok)
{
    emit pageLoaded(url, ok);
    if (blankLoading_ && url == kBlank) {
        blankLoading_ = false;
        if (waiting_) {
            const Request next = *waiting_;
            waiting_.reset();
            Load(next);
        }
        return;
    }
    // A page that could not be loaded shows the engine's error text; the
    // notice waits for a page of the service.
    const QString address = url.toString().trimmed();
    if (ok && !address.isEmpty() && url != kBlank && !NoticeHtml.isEmpty()) {
        browser_->InsertAtBodyStart(NoticeHtml);
        NoticeHtml.clear();
    }
}

ui::BrowserView* TWebview::OpenNewWindow()
{
    auto* window = new TWebview(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->StartBrowser()) {
        delete window;
        return nullptr;
    }
    window->resize(size());
    window->move(pos() - QPoint(kNewWindowOffset, kNewWindowOffset));
    window->show();
    emit windowOpened(window);
    return window->Browser();
}

}  // namespace kemsa
