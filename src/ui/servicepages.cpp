/*
 * Builds the addresses of the service's web pages from the settings and opens one of them in a web
 * view, with a gateway login check first for the pages tied to an account. The page kind picks the
 * path through OpenServicePage, and its status and message carry the outcome back to the caller.
 * The maker's own addresses come from the build's host constants, and the notices join Korean text
 * with links escaped through NoticeLink.
 */
#include "ui/servicepages.h"

#include "app/appcore.h"
#include "build_settings.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "gateway/xroshot.h"
#include "ui/uikit.h"
#include "ui/webform.h"

namespace kemsa {
namespace {

// The result page has one place for every partner.
constexpr char kResultDir[] = "vesh";

std::string MakerAddress(const char* path)
{
    // A plain http address on the maker's host; `path` is expected to start with "/".
    return std::string("http://") + build::kMakerHost + path;
}

// A link in font size 4, as the notices show them. The address comes from
// the build's settings: escaped, so that no value can change the markup.
QString NoticeLink(const std::string& address, const char* label)
{
    return QStringLiteral("<a href=\"%1\"><font size=\"4\">%2</font></a>")
        .arg(QString::fromStdString(address).toHtmlEscaped(), ui::Ko(label));
}

}  // namespace

ServicePageAddresses BuildServicePageAddresses(const SettingsValues& settings,
                                               std::string_view webAddress, std::string_view userId)
{
    std::string web(webAddress);
    if (web.empty() || web.back() != '/')
        web += '/';
    const std::string& dir = settings.PartnerDir;
    ServicePageAddresses pages;
    // Only the registration address carries the partner code itself; the other pages get it
    // through Query.
    pages.Register = web + dir + "/htm/register/default.jsp?code=" + settings.PartnerCode;
    pages.Member = web + dir + "/htm/member/";
    // The result page always uses kResultDir, not the partner's directory.
    pages.Result = web + kResultDir + "/htm/result/default.jsp";
    pages.Charge = web + dir + "/htm/charge/";
    pages.Query = "code=" + settings.PartnerCode + "&userid=" + std::string(userId) +
                  "&domain=" + settings.ServiceDomain;
    return pages;
}

int32_t OpenServicePage(AppCore& core, TWebview* webView, int32_t kind, const std::string& userId,
                        const std::string& password, int32_t& status, std::string& message)
{
    if (!webView)
        return 0;
    try {
        // The storage file is set before any page is loaded.
        webView->SetStorageFile(core.SettingsPath);
        // The core stands in as the settings for the addresses.
        const ServicePageAddresses pages = BuildServicePageAddresses(core, core.WebAddress, userId);
        // The one query goes with each of the member, result and charge pages.
        webView->SetPageAddresses(pages.Register, pages.Member, pages.Query, pages.Result,
                                  pages.Query, pages.Charge, pages.Query);
        switch (kind) {
        case kRegisterPage:
            webView->ShowRegisterPage();
            webView->ShowModal();
            message = "ok";
            status = 1;
            break;
        case kMemberPage:
        case kResultPage:
        case kChargePage: {
            // The trimmed copies are both checked and used for the login, so an id of only spaces
            // gives -1 without any gateway call.
            const std::string id = TrimBytes(userId);
            const std::string pw = TrimBytes(password);
            if (id.empty() || pw.empty()) {
                message = "ID PW Input Error !";
                status = -1;
                break;
            }
            int32_t timeoutMs = kPageLoginTimeoutMs;
            const int32_t login = core.CheckLoginWithRetry(id, pw, timeoutMs);
            if (login == kGwSuccess) {
                if (kind == kMemberPage)
                    webView->ShowMemberPage();
                else if (kind == kResultPage)
                    webView->ShowResultPage();
                else
                    webView->ShowChargePage();
                webView->ShowModal();
                // On success `message` is left as the caller passed it.
                status = 1;
            } else if (login == kGwLoginRejected) {
                message = "ID PW Error";
                status = -2;
            } else {
                message = "Network Error";
                status = -3;
            }
            break;
        }
        case kAddressPage:
            // No login check: `userId` holds the address itself, and `message` stays untouched.
            webView->ShowUrl(userId);
            webView->ShowModal();
            status = 1;
            break;
        // An unknown kind changes nothing and returns the caller's `status`.
        default:
            break;
        }
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "opening a service page failed");
        // `message` keeps whatever it held when the failure happened.
        status = -1;
    }
    return status;
}

std::string MessageBoardUrl()
{
    // This address is on the board host, not the maker host.
    return std::string("http://") + build::kBoardHost + "/bbs/ez/ezboard.cgi?db=sms";
}

std::string OperatorMailUrl()
{
    return MakerAddress("/mail.html");
}

std::string ApplicationFormUrl()
{
    return MakerAddress("/file/xroshot1.zip");
}

QString RegistrationNoticeHtml()
{
    return QStringLiteral("<center>") +
           ui::Ko("기존 전화 가입신청 정보가 개인이 아닌경우(아래참조)에는 별도의 신청서를 "
                  "작성하여 운영자에게 메일전송 바랍니다.") +
           QStringLiteral("<br>") + ui::Ko("해당:법인회사,관공소,단체,여권번호로가입자,외국인..") +
           QStringLiteral("<br>") + NoticeLink(ApplicationFormUrl(), "크로스샷신청서 다운받기") +
           QStringLiteral("<br>") + NoticeLink(OperatorMailUrl(), "운영자에게 메일보내기..") +
           QStringLiteral("</center>");
}

QString MailPageNoticeHtml()
{
    return QStringLiteral("<center>") +
           ui::Ko("SMS 가입신청 하시는 분은 아래가입신청서를 작성하여  첨부바람니다.") +
           QStringLiteral("<br>") + NoticeLink(ApplicationFormUrl(), "크로스샷신청서 다운받기") +
           QStringLiteral("</center>");
}

}  // namespace kemsa
