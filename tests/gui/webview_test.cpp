// The web view with the real browser engine against a local recording HTTP
// server, and the service pages after a login check against the gateway
// simulator: the exact POST bytes and header, the outcomes that show no page,
// the registration notice on top of the page, "about:blank" before a window's
// first page only, a link with a target opening a second window, and what
// stays with the page (Ctrl+N, the context menu, window.close()).
#include "support/gatewaysim.h"
#include "support/httprecorder.h"

#include "app/appcore.h"
#include "build_settings.h"
#include "gateway/tcpclient.h"
#include "gateway/xroshot.h"
#include "ui/browserview.h"
#include "ui/formstorage.h"
#include "ui/servicepages.h"
#include "ui/webform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kemsa;
using kemsa::test::GatewaySim;
using kemsa::test::HttpRecorder;
using kemsa::test::Request;

namespace {

constexpr char kPartnerCode[] = "12345678";
constexpr char kDomain[] = "sms.test";

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QJsonObject Html(const QString& html)
{
    return QJsonObject{{"status", 200},
                       {"body_hex", QString::fromLatin1(html.toUtf8().toHex())},
                       {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}}};
}

// The requests for pages (the engine also asks for the site's icon).
std::vector<Request> PageRequests(HttpRecorder& server)
{
    std::vector<Request> pages;
    for (Request& r : server.Requests()) {
        if (r.path != "/favicon.ico")
            pages.push_back(std::move(r));
    }
    return pages;
}

// The TCP client of the gateway exchanges, counting the connect timeouts
// it is given.
class CountingTcpClient : public TcpClient {
public:
    CountingTcpClient(std::unique_ptr<TcpClient> inner, std::vector<int>& timeouts)
        : inner_(std::move(inner)), timeouts_(timeouts)
    {
    }
    bool IsConnected() const override { return inner_->IsConnected(); }
    void Disconnect() override { inner_->Disconnect(); }
    void SetHost(const std::string& host) override { inner_->SetHost(host); }
    void SetPort(int port) override { inner_->SetPort(port); }
    bool Connect(int timeoutMs) override
    {
        timeouts_.push_back(timeoutMs);
        return inner_->Connect(timeoutMs);
    }
    bool CheckForDisconnect() override { return inner_->CheckForDisconnect(); }
    int Poll() override { return inner_->Poll(); }
    std::string ReadExact(int n) override { return inner_->ReadExact(n); }
    bool WriteNow(const std::string& bytes) override { return inner_->WriteNow(bytes); }

private:
    std::unique_ptr<TcpClient> inner_;
    std::vector<int>& timeouts_;
};

// An application folder and the main window's state over it, with the
// service settings the page addresses are built from, the gateway at
// `gatewayPort` (quick exchanges) and the web site at `web`.
struct App {
    QTemporaryDir dir;
    std::unique_ptr<AppCore> core;
    std::vector<int> connectTimeouts;

    App(int gatewayPort, const std::string& web)
    {
        core = std::make_unique<AppCore>(dir.filePath(QStringLiteral("kemsa")), "TESTPC");
        core->PartnerCode = kPartnerCode;
        core->PartnerDir = "zdir";
        core->ServiceDomain = kDomain;
        core->GatewayAddress = "127.0.0.1";
        core->GatewayPortText = std::to_string(gatewayPort);
        core->WebAddress = web;
        core->GatewayClient->SendPauseMs = 0;
        core->GatewayClient->ReplyWaitMs = 3000;
        core->IdTCPC =
            std::make_unique<CountingTcpClient>(std::move(core->IdTCPC), connectTimeouts);
    }
};

// The top-level loads of a web view, as "address" (or "address FAILED").
struct Loads {
    QStringList list;
    explicit Loads(TWebview& view)
    {
        QObject::connect(&view, &TWebview::pageLoaded, &view, [this](const QUrl& url, bool ok) {
            list << url.toString() + (ok ? QString() : QStringLiteral(" FAILED"));
        });
    }
};

// The result of a script in the page shown now (an invalid value when the
// page does not answer in time).
QVariant Eval(TWebview& view, const QString& script)
{
    if (!view.Browser())
        return {};
    // Shared with the callback, which may come after a timeout.
    struct Pending {
        std::optional<QVariant> value;
        QEventLoop* loop = nullptr;
    };
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    view.Browser()->RunScript(script, [pending](const QVariant& value) {
        pending->value = value;
        if (pending->loop)
            pending->loop->quit();
    });
    if (!pending->value)
        loop.exec();
    pending->loop = nullptr;
    return pending->value.value_or(QVariant());
}

QWebEngineView* EngineView(TWebview& view)
{
    return view.Browser() ? qobject_cast<QWebEngineView*>(view.Browser()->Widget()) : nullptr;
}

// What OpenServicePage did; `whileShown` runs once the web view is shown
// (inside its modal loop), then the view is closed as the user closes it.
struct Outcome {
    int32_t returned = 0;
    int32_t status = 0;
    std::string message;
    bool shown = false;
};

class RunWhenShown : public QObject {
public:
    RunWhenShown(QWidget& window, std::function<void()> run) : window_(window), run_(std::move(run))
    {
        window_.installEventFilter(this);
    }
    ~RunWhenShown() override { window_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            QTimer::singleShot(0, &window_, [this]() {
                run_();
                window_.close();
            });
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> run_;
};

Outcome Open(
    App& app, TWebview& view, int32_t kind, const std::string& id, const std::string& password,
    std::function<void()> whileShown = [] {}, int32_t statusBefore = 0)
{
    Outcome outcome;
    outcome.status = statusBefore;
    RunWhenShown watcher(view, [&]() {
        outcome.shown = true;
        whileShown();
    });
    outcome.returned =
        OpenServicePage(*app.core, &view, kind, id, password, outcome.status, outcome.message);
    return outcome;
}

// A port nothing listens on.
int ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}  // namespace

class WebviewTest : public QObject {
    Q_OBJECT

private slots:
    void accountPagesArePostedAfterTheLogin_data();
    void accountPagesArePostedAfterTheLogin();
    void outcomesWithoutAPage_data();
    void outcomesWithoutAPage();
    void registerPageGetsTheNoticeOnTop();
    void aNoticeReachesThePageAsWritten();
    void aboutBlankComesOnlyBeforeAWindowsFirstPage();
    void aLinkWithATargetOpensASecondWindow();
    void ctrlNAndTheContextMenuStayWithThePage();
    void anAddressPageIsFetchedAndKeepsItsPlacement();
};

void WebviewTest::accountPagesArePostedAfterTheLogin_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("path");

    // The partner directory is "zdir"; the result page is always under vesh.
    QTest::newRow("member") << 2 << "user01"
                            << "/zdir/htm/member/";
    QTest::newRow("result") << 3 << "user01"
                            << "/vesh/htm/result/default.jsp";
    // The login takes the trimmed id, the page query the id as given.
    QTest::newRow("charge, id with a blank at its end") << 4 << "user01 "
                                                        << "/zdir/htm/charge/";
}

void WebviewTest::accountPagesArePostedAfterTheLogin()
{
    QFETCH(int, kind);
    QFETCH(QString, userId);
    QFETCH(QString, path);
    GatewaySim sim;
    QVERIFY(sim.ok());
    HttpRecorder server(QJsonObject{{path, Html(U("<p>page</p>"))}});
    QVERIFY(server.ok());
    App app(sim.Port(), server.Url("/"));
    TWebview view;
    Loads loads(view);
    const std::string pageUrl = server.Url(path.toLatin1().constData());

    const Outcome outcome = Open(app, view, kind, userId.toStdString(), "pw", [&]() {
        QTRY_COMPARE_WITH_TIMEOUT(loads.list, QStringList{QString::fromStdString(pageUrl)}, 20000);
    });

    QVERIFY(outcome.shown);
    QCOMPARE(outcome.returned, 1);
    QCOMPARE(outcome.status, 1);
    QCOMPARE(outcome.message, std::string());
    const std::vector<QJsonObject> logins = sim.Records(QStringLiteral("login"));
    QCOMPARE(logins.size(), size_t{1});
    QCOMPARE(logins[0].value("account").toString(), U("user01"));
    QCOMPARE(logins[0].value("password").toString(), U("pw"));
    QCOMPARE(app.connectTimeouts, std::vector<int>{2000});

    const std::vector<Request> requests = PageRequests(server);
    QCOMPARE(requests.size(), size_t{1});
    QCOMPARE(requests[0].method, std::string("POST"));
    QCOMPARE(requests[0].path, path.toStdString());
    QCOMPARE(requests[0].Header("Content-Type"),
             std::optional<std::string>("application/x-www-form-urlencoded"));
    const std::string query = "code=12345678&userid=" + userId.toStdString() + "&domain=sms.test";
    QCOMPARE(requests[0].body, query + std::string(1, '\0'));
}

void WebviewTest::outcomesWithoutAPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("simOptions");  // "unreachable": no gateway at all
    QTest::addColumn<int>("statusBefore");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::vector<int>>("connectTimeouts");

    const QStringList ok;
    const QStringList unreachable{QStringLiteral("unreachable")};
    QTest::newRow("member, blank password")
        << 2 << "user01"
        << "  " << ok << 0 << -1 << "ID PW Input Error !" << std::vector<int>{};
    QTest::newRow("result, empty id")
        << 3 << ""
        << "pw" << ok << 0 << -1 << "ID PW Input Error !" << std::vector<int>{};
    QTest::newRow("result, verdict 16") << 3 << "user01"
                                        << "pw" << QStringList{"--login-verdict", "16"} << 0 << -2
                                        << "ID PW Error" << std::vector<int>{2000};
    QTest::newRow("member, verdict 17") << 2 << "user01"
                                        << "pw" << QStringList{"--login-verdict", "17"} << 0 << -2
                                        << "ID PW Error" << std::vector<int>{2000};
    // Three tries with doubling connect timeouts before giving up.
    QTest::newRow("charge, gateway unreachable")
        << 4 << "user01"
        << "pw" << unreachable << 0 << -3 << "Network Error" << std::vector<int>{2000, 4000, 8000};
    QTest::newRow("kind 5 opens nothing and keeps the status")
        << 5 << "user01"
        << "pw" << ok << 7 << 7 << "" << std::vector<int>{};
}

void WebviewTest::outcomesWithoutAPage()
{
    QFETCH(int, kind);
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QStringList, simOptions);
    QFETCH(int, statusBefore);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(std::vector<int>, connectTimeouts);
    const bool unreachable = simOptions == QStringList{QStringLiteral("unreachable")};
    GatewaySim sim(unreachable ? QStringList() : simOptions);
    QVERIFY(sim.ok());
    App app(unreachable ? ClosedPort() : sim.Port(), "http://127.0.0.1:9/");
    TWebview view;

    const Outcome outcome = Open(
        app, view, kind, userId.toStdString(), password.toStdString(), [] {}, statusBefore);

    QCOMPARE(outcome.returned, status);
    QCOMPARE(outcome.status, status);
    QCOMPARE(QString::fromStdString(outcome.message), message);
    QCOMPARE(app.connectTimeouts, connectTimeouts);
    QVERIFY(!outcome.shown);
    QVERIFY(!view.Browser());  // the engine was not even started

    // Without a web view nothing happens at all.
    int32_t untouched = 7;
    std::string text;
    QCOMPARE(OpenServicePage(*app.core, nullptr, kind, "user01", "pw", untouched, text), 0);
    QCOMPARE(untouched, 7);
}

void WebviewTest::registerPageGetsTheNoticeOnTop()
{
    const QString registerPath = QStringLiteral("/zdir/htm/register/default.jsp?code=12345678");
    HttpRecorder server(
        QJsonObject{{registerPath, Html(U("<title>Register</title><p id=\"own\">page</p>"
                                          "<iframe src=\"/frame\"></iframe>"))},
                    {"/frame", Html(U("<p>frame</p>"))}});
    QVERIFY(server.ok());
    App app(ClosedPort(), server.Url(""));  // the web address without its "/"
    TWebview view;
    Loads loads(view);
    const QString pageUrl = QString::fromStdString(server.Url("")) + registerPath;
    const QString form = QStringLiteral("http://%1/file/xroshot1.zip").arg(build::kMakerHost);
    const QString mail = QStringLiteral("http://%1/mail.html").arg(build::kMakerHost);
    QVariantList notice;
    QString title;

    const Outcome outcome = Open(app, view, 1, "", "", [&]() {
        QTRY_COMPARE_WITH_TIMEOUT(loads.list, (QStringList{"about:blank", pageUrl}), 20000);
        notice =
            Eval(view, QStringLiteral(
                           "(first => [first.tagName, first.innerText,"
                           " [...first.querySelectorAll('a')].map(a => a.href).join(' '),"
                           " [...first.querySelectorAll('a > font')].map(f => f.size).join(' '),"
                           " first.nextElementSibling.id,"
                           " document.querySelectorAll('center').length,"
                           " frames[0].document.querySelectorAll('center').length])"
                           "(document.body.firstElementChild)"))
                .toList();
        title = view.windowTitle();
    });

    QVERIFY(outcome.shown);
    QCOMPARE(outcome.returned, 1);
    QCOMPARE(outcome.message, std::string("ok"));
    QCOMPARE(app.connectTimeouts, std::vector<int>{});  // no login for the register page
    QCOMPARE(notice.size(), 7);
    QCOMPARE(notice[0].toString(), QStringLiteral("CENTER"));
    QCOMPARE(notice[1].toString().split(QLatin1Char('\n')),
             (QStringList{U("기존 전화 가입신청 정보가 개인이 아닌경우(아래참조)에는 별도의 "
                            "신청서를 작성하여 운영자에게 메일전송 바랍니다."),
                          U("해당:법인회사,관공소,단체,여권번호로가입자,외국인.."),
                          U("크로스샷신청서 다운받기"), U("운영자에게 메일보내기..")}));
    QCOMPARE(notice[2].toString(), form + QLatin1Char(' ') + mail);
    QCOMPARE(notice[3].toString(), QStringLiteral("4 4"));
    QCOMPARE(notice[4].toString(), QStringLiteral("own"));  // the page's own content follows
    QCOMPARE(notice[5].toInt(), 1);
    QCOMPARE(notice[6].toInt(), 0);           // not in the frame
    QCOMPARE(title, QStringLiteral("Info"));  // the page's title stays out of the caption
    const std::vector<Request> requests = PageRequests(server);
    QCOMPARE(requests.size(), size_t{2});
    QCOMPARE(requests[0].method, std::string("GET"));
    QCOMPARE(QString::fromStdString(requests[0].path), registerPath);
}

void WebviewTest::aNoticeReachesThePageAsWritten()
{
    HttpRecorder server(QJsonObject{{"/page", Html(U("<p>page</p>"))}});
    QVERIFY(server.ok());
    TWebview view;
    Loads loads(view);
    // Quotes, backslashes, a script end tag and JavaScript's line separator
    // stay text of the fragment: nothing in it ends the script that inserts it.
    const QString text = U("\"double\" 'single' \\back\\ </script> \u2028 line\u2029 끝");
    view.NoticeHtml =
        QStringLiteral("<b id=\"n\">") + text.toHtmlEscaped() + QStringLiteral("</b>");
    view.show();

    view.ShowUrl(server.Url("/page"));

    const QString pageUrl = QString::fromStdString(server.Url("/page"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.list, (QStringList{"about:blank", pageUrl}), 20000);
    QCOMPARE(Eval(view, QStringLiteral("document.getElementById('n').textContent")).toString(),
             text);
    QVERIFY(view.NoticeHtml.isEmpty());
}

void WebviewTest::aboutBlankComesOnlyBeforeAWindowsFirstPage()
{
    HttpRecorder server(QJsonObject{{"/one", Html(U("<p>1</p>"))}, {"/two", Html(U("<p>2</p>"))}});
    QVERIFY(server.ok());
    const QString one = QString::fromStdString(server.Url("/one"));
    const QString two = QString::fromStdString(server.Url("/two"));
    TWebview view;
    Loads loads(view);
    view.show();

    view.ShowUrl(server.Url("/one"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.list, (QStringList{"about:blank", one}), 20000);
    view.ShowUrl(server.Url("/two"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.list, (QStringList{"about:blank", one, two}), 20000);

    TWebview other;
    Loads otherLoads(other);
    other.show();
    other.ShowUrl(server.Url("/two"));
    QTRY_COMPARE_WITH_TIMEOUT(otherLoads.list, (QStringList{"about:blank", two}), 20000);
    QCOMPARE(PageRequests(server).size(), size_t{3});
}

void WebviewTest::aLinkWithATargetOpensASecondWindow()
{
    HttpRecorder server(
        QJsonObject{{"/links", Html(U("<a id=\"l\" target=\"_blank\" href=\"/second\" "
                                      "style=\"position:fixed;inset:0\">open</a>"))},
                    {"/second", Html(U("<p>second</p>"))}});
    QVERIFY(server.ok());
    TWebview first;
    Loads loads(first);
    QSignalSpy opened(&first, &TWebview::windowOpened);
    // Watched from the moment it exists: its page may load at once.
    std::unique_ptr<Loads> secondLoads;
    connect(&first, &TWebview::windowOpened, this,
            [&](TWebview* window) { secondLoads = std::make_unique<Loads>(*window); });
    first.move(300, 200);
    first.resize(640, 480);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    first.ShowUrl(server.Url("/links"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.list.size(), 2, 20000);

    QWidget* page = EngineView(first)->focusProxy();
    QVERIFY(page);
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());

    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 20000);
    auto* second = opened.at(0).at(0).value<TWebview*>();
    QVERIFY(second && second != &first);
    QTRY_COMPARE_WITH_TIMEOUT(secondLoads->list.size(), 1, 20000);
    QVERIFY(secondLoads->list[0].endsWith(QStringLiteral("/second")));
    QVERIFY(second->isVisible());
    QCOMPARE(second->pos(), first.pos() - QPoint(20, 20));
    QCOMPARE(second->size(), first.size());
    QCOMPARE(second->windowTitle(), QStringLiteral("Info"));

    // The page asks to close its window: the request arrives and is ignored.
    QSignalSpy closeAsked(EngineView(*second)->page(), &QWebEnginePage::windowCloseRequested);
    second->Browser()->RunScript(QStringLiteral("window.close()"), {});
    QTRY_COMPARE_WITH_TIMEOUT(closeAsked.count(), 1, 10000);
    QVERIFY(second->isVisible());
    QVERIFY(Eval(*second, QStringLiteral("document.body.innerText")).toString() ==
            QStringLiteral("second"));
}

void WebviewTest::ctrlNAndTheContextMenuStayWithThePage()
{
    // The page writes down every key that reaches it, but the modifiers alone.
    HttpRecorder server(
        QJsonObject{{"/keys", Html(U("<body style=\"height:400px\"><p id=\"keys\"></p><script>"
                                     "addEventListener('keydown', e => { if (e.key.length == 1)"
                                     " document.getElementById('keys').textContent +="
                                     " (e.ctrlKey ? ' ctrl+' : ' ') + e.key; });</script>"))}});
    QVERIFY(server.ok());
    TWebview view;
    Loads loads(view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.ShowUrl(server.Url("/keys"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.list.size(), 2, 20000);
    QWebEngineView* engine = EngineView(view);
    QWidget* page = engine->focusProxy();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    // The engine takes keys only once its page is ready for input: a blank
    // is typed until the page has seen one.
    QWindow* window = view.windowHandle();
    const QString seen = QStringLiteral("document.getElementById('keys').textContent");
    QDeadlineTimer ready(10000);
    while (Eval(view, seen).toString().isEmpty() && !ready.hasExpired())
        QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(
        Eval(view, QStringLiteral("document.getElementById('keys').textContent = ''")).isValid());

    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_X);
    // Keys arrive in order: once x is there, Ctrl+N has been dropped before it.
    // (A blank of the priming may still come in before them.)
    QTRY_COMPARE_WITH_TIMEOUT(Eval(view, seen).toString().trimmed(), QStringLiteral("ctrl+b x"),
                              10000);

    QTest::mouseClick(page, Qt::RightButton, {}, page->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(engine->lastContextMenuRequest() != nullptr, 10000);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);  // the request came, no menu shows
}

void WebviewTest::anAddressPageIsFetchedAndKeepsItsPlacement()
{
    HttpRecorder server(QJsonObject{{"/page", Html(U("<p>page</p>"))}});
    QVERIFY(server.ok());
    App app(ClosedPort(), server.Url("/"));
    const std::string page = server.Url("/page");
    {
        TWebview view;
        Loads loads(view);
        QCOMPARE(view.size(), QSize(775, 639));
        const Outcome outcome = Open(app, view, kAddressPage, page, "", [&]() {
            QTRY_COMPARE_WITH_TIMEOUT(
                loads.list, (QStringList{"about:blank", QString::fromStdString(page)}), 20000);
            view.setGeometry(123, 145, 500, 400);
        });
        QVERIFY(outcome.shown);
        QCOMPARE(outcome.returned, 1);
    }
    QCOMPARE(app.connectTimeouts, std::vector<int>{});  // no login for an address
    const std::vector<Request> requests = PageRequests(server);
    QCOMPARE(requests.size(), size_t{1});
    QCOMPARE(requests[0].method, std::string("GET"));
    QCOMPARE(requests[0].path, std::string("/page"));

    // The placement went to section WebFORM of the settings file, and the
    // next web view opens there.
    ui::FormStorage stored(QStringLiteral("WebFORM"));
    stored.SetIniFile(app.core->SettingsPath);
    const auto placement = stored.Read();
    QVERIFY(placement.has_value());
    QCOMPARE(placement->normal.size(), QSize(500, 400));
    TWebview again;
    QRect shownAt;
    Open(app, again, kAddressPage, page, "", [&]() { shownAt = again.geometry(); });
    QCOMPARE(shownAt, QRect(123, 145, 500, 400));
}

int main(int argc, char** argv)
{
    // The engine shares its graphics contexts with the application's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    WebviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "webview_test.moc"
