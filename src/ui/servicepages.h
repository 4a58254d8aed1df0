// The service's own web pages (registration, member details, send results,
// charges) opened in the web view: their addresses from the settings, the
// gateway login check before a page that belongs to an account, and the
// outcome. The main window, the setup dialog and the command line's page
// option share OpenServicePage.
#pragma once

#include "core/settings.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace kemsa {

class AppCore;
class TWebview;

enum ServicePageKind : int32_t {
    kRegisterPage = 1,
    kMemberPage = 2,
    kResultPage = 3,
    kChargePage = 4,
    kAddressPage = 999,  // the address is given in place of the user id
};

// First connect timeout of the login check before an account's page.
inline constexpr int32_t kPageLoginTimeoutMs = 2000;

// The four page addresses and the one page query, CP949 bytes.
struct ServicePageAddresses {
    std::string Register;
    std::string Member;
    std::string Result;
    std::string Charge;
    std::string Query;
};

// `webAddress`: scheme and host of the service's web site ("/" is added when
// it does not end in one). The user id goes into the query untrimmed and
// unescaped, as the service reads it.
ServicePageAddresses BuildServicePageAddresses(const SettingsValues& settings,
                                               std::string_view webAddress,
                                               std::string_view userId);

// Opens page `kind` in `webView` (modally; returns when the user has closed
// it) after the login check where the page needs one. Returns and leaves in
// `status`: 1 page shown; -1 account name or password empty ("ID PW Input
// Error !") or an unexpected failure; -2 account rejected ("ID PW Error");
// -3 any other login failure ("Network Error"). Kind 1 leaves "ok" in
// `message`. A kind not listed leaves `status` as it was; no web view returns 0.
int32_t OpenServicePage(AppCore& core, TWebview* webView, int32_t kind, const std::string& userId,
                        const std::string& password, int32_t& status, std::string& message);

// The maker's pages, on the hosts of the build.
std::string MessageBoardUrl();     // the message board
std::string OperatorMailUrl();     // the page for a mail to the operator
std::string ApplicationFormUrl();  // the service's application form (an archive)

// The notice on top of the registration page: who needs the written
// application form, with links to it and to the operator's mail page.
QString RegistrationNoticeHtml();
// The notice on top of the operator's mail page (the setup dialog's mail button).
QString MailPageNoticeHtml();

}  // namespace kemsa
