// The command line's page option with the real executable: `kemsa v member
// id pw` checks the login with the gateway simulator, posts the member page
// to a local recording HTTP server (the build's web address is resolved to
// it inside the browser engine only), and writes success.xxx once the user
// has closed the page window. The window is shown on a virtual display of
// the test's own, where the test closes it the way a window manager does when
// the user clicks its close button. The outcomes that show no page need no
// window at all.
#include "support/httprecorder.h"
#include "support/testutil.h"

#include "build_settings.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>
#include <vector>

namespace kemsa::test {
namespace {

std::string ResultFile(const std::string& code, const std::string& text)
{
    return "[INFO]\r\nRESULT_CODE=" + code + "\r\nRESULT_STR=" + text + "\r\n";
}

std::string PageQuery(const std::string& userId)
{
    return "code=" + std::string(build::kPartnerCode) + "&userid=" + userId +
           "&domain=" + build::kServiceDomain;
}

// A virtual X display (Xvfb) for one test, and the part of a window manager
// the user plays: closing a window by its caption.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // -displayfd: Xvfb picks a free display and writes its number here.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x1024x24")});
        if (!xvfb_.waitForStarted(10000))
            return;
        while (!xvfb_.canReadLine()) {
            if (!xvfb_.waitForReadyRead(10000))
                return;
        }
        name_ = ":" + xvfb_.readLine().trimmed().toStdString();
        connection_ = xcb_connect(name_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }
    ~VirtualDisplay()
    {
        if (connection_)
            xcb_disconnect(connection_);
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }

    bool ok() const { return connection_ != nullptr; }
    QString Name() const { return QString::fromStdString(name_); }

    // Sends WM_DELETE_WINDOW to the shown window captioned `caption`, as a
    // window manager does for its close button. False while there is none.
    bool Close(const std::string& caption)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
        for (xcb_window_t window : Children(root)) {
            if (!IsShown(window) || Caption(window) != caption)
                continue;
            xcb_client_message_event_t message;
            std::memset(&message, 0, sizeof message);
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = deleteWindow;
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(connection_);
            return true;
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }

    std::vector<xcb_window_t> Children(xcb_window_t parent)
    {
        std::vector<xcb_window_t> children;
        if (xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr)) {
            const xcb_window_t* first = xcb_query_tree_children(tree);
            children.assign(first, first + xcb_query_tree_children_length(tree));
            free(tree);
        }
        return children;
    }

    bool IsShown(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return shown;
    }

    std::string Caption(xcb_window_t window)
    {
        std::string caption;
        if (xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                nullptr)) {
            caption.assign(static_cast<const char*>(xcb_get_property_value(property)),
                           xcb_get_property_value_length(property));
            free(property);
        }
        return caption;
    }

    QProcess xvfb_;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
};

QJsonObject Page()
{
    return QJsonObject{{"status", 200},
                       {"body", "<p>member</p>"},
                       {"headers", QJsonObject{{"Content-Type", "text/html"}}}};
}

std::vector<Request> Posts(HttpRecorder& server)
{
    std::vector<Request> posts;
    for (Request& r : server.Requests()) {
        if (r.method == "POST")
            posts.push_back(std::move(r));
    }
    return posts;
}

TEST(CliPage, MemberPageAfterTheLoginAndClosedByTheUserWritesSuccess)
{
    const QUrl web(QString::fromLatin1(build::kWebAddress));
    if (web.scheme() != QLatin1String("http"))
        GTEST_SKIP() << "the local server speaks plain HTTP; the build's web address is "
                     << build::kWebAddress;
    GatewaySim sim;
    ASSERT_TRUE(sim.ok());
    AppFolder app;
    ASSERT_TRUE(app.ok());
    ASSERT_TRUE(WriteGatewaySettings(app, "127.0.0.1", sim.Port()));
    HttpRecorder server(QJsonObject{{"/vesh/htm/member/", Page()}});
    ASSERT_TRUE(server.ok());
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display.Name());
    // The virtual display has no GPU: Qt draws in software, as on a machine
    // without OpenGL (and the GL driver, which the sanitizers' leak check
    // cannot name once it is unloaded at exit, stays out of the process).
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // The service's host is the local server, inside the engine; any other
    // host resolves to nothing, so no request leaves the machine.
    const QString port = QString::fromStdString(server.Url("")).section(QLatin1Char(':'), -1);
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
               QStringLiteral("--host-resolver-rules=\"MAP %1 127.0.0.1:%2, MAP * ~NOTFOUND\"")
                   .arg(web.host(), port));
    QProcess kemsa;
    kemsa.setProcessEnvironment(env);
    kemsa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kemsa.start(app.Exe(), {"v", "member", "user01", "pw"});
    ASSERT_TRUE(kemsa.waitForStarted(10000));

    // The page was posted: the user closes its window.
    QDeadlineTimer posted(60000);
    while (Posts(server).empty() && kemsa.state() == QProcess::Running && !posted.hasExpired())
        kemsa.waitForFinished(100);
    ASSERT_EQ(Posts(server).size(), 1u);
    QDeadlineTimer closed(30000);
    while (!display.Close("Info") && kemsa.state() == QProcess::Running && !closed.hasExpired())
        kemsa.waitForFinished(100);
    ASSERT_TRUE(kemsa.waitForFinished(30000));
    EXPECT_EQ(kemsa.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kemsa.exitCode(), 0);

    EXPECT_EQ(app.Read("success.xxx"), ResultFile("1", ""));
    EXPECT_FALSE(app.Exists("error.xxx"));
    const std::vector<QJsonObject> requests = sim.Records();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("type").toString(), "login");
    EXPECT_EQ(requests[0].value("account").toString(), "user01");
    const Request post = Posts(server).front();
    EXPECT_EQ(post.path, "/vesh/htm/member/");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Hex(post.body), Hex(PageQuery("user01") + std::string(1, '\0')));
}

struct NoPage {
    const char* name;
    QStringList args;
    QStringList env;
    std::string code;
    std::string text;
    const char* out;  // in standard output ("" for nothing at all)
    const char* err;  // in standard error
};

TEST(CliPage, OutcomesThatShowNoPage)
{
    const NoPage cases[] = {
        // The input check comes before any window, so a chosen platform that
        // draws nowhere is enough.
        {"member without a password",
         {"v", "member", "user01"},
         {"QT_QPA_PLATFORM=offscreen"},
         "-1",
         "ID PW Input Error !",
         "",
         ""},
        {"no display at all",
         {"V", "MEMBER", "user01", "pw"},
         {},
         "0",
         "",
         "kemsa V MEMBER ID PW=> ",
         "no display to show the page on"},
    };
    for (const NoPage& c : cases) {
        SCOPED_TRACE(c.name);
        GatewaySim sim;
        ASSERT_TRUE(sim.ok());
        AppFolder app;
        ASSERT_TRUE(app.ok());
        ASSERT_TRUE(WriteGatewaySettings(app, "127.0.0.1", sim.Port()));

        const RunResult run = RunProcess(app.Exe(), c.args, 60000, c.env);

        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(app.Read("error.xxx"), ResultFile(c.code, c.text));
        EXPECT_FALSE(app.Exists("success.xxx"));
        EXPECT_TRUE(sim.Records().empty());  // no login was tried
        if (*c.out)
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        else
            EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace kemsa::test
