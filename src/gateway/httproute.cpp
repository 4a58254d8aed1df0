/*
 * Sends a message through a web form. CompleteFormAddress and BuildSendForm make the URL and body,
 * and PostSendForm hands them to the function stored by SetFormPost. SendViaHttp turns the
 * response text into a numeric code. The post function is held in an atomic, so storing and
 * loading it need no further locking.
 */
#include "gateway/httproute.h"

#include "core/logging.h"
#include "core/myutill.h"

#include <atomic>

namespace kemsa {
namespace {

std::atomic<FormPostFn>& FormPost()
{
    // Starts null, so every post fails with "connect error" until SetFormPost stores a function.
    static std::atomic<FormPostFn> post{nullptr};
    return post;
}

}  // namespace

void SetFormPost(FormPostFn post)
{
    FormPost().store(post);
}

std::string CompleteFormAddress(const std::string& address)
{
    const size_t colon = address.find("://");
    bool hasScheme = colon != std::string::npos && colon > 0;
    for (size_t i = 0; hasScheme && i < colon; ++i) {
        const char c = address[i];
        const bool schemeChar =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        hasScheme = schemeChar;
    }
    return hasScheme ? address : "http://" + address;
}

std::string BuildSendForm(const std::string& userId, const std::string& password,
                          const std::string& senderNumber, const std::string& callback,
                          const std::string& message, const std::string& sendTime,
                          const std::string& recipients)
{
    return "id=" + userId + "&pw=" + password + "&inum=" + senderNumber + "&retnum=" + callback +
           "&sendstr=" + message + "&sendtime=" + sendTime + "&smsnum=" + recipients;
}

int32_t PostSendForm(const std::string& address, const std::string& userId,
                     const std::string& password, const std::string& senderNumber,
                     const std::string& callback, const std::string& message,
                     const std::string& sendTime, const std::string& recipients,
                     std::string& responseText)
{
    try {
        const std::string url = CompleteFormAddress(address);
        const std::string body =
            BuildSendForm(userId, password, senderNumber, callback, message, sendTime, recipients);
        // The function is loaded once per post, and port 80 is passed for every post.
        if (const FormPostFn post = FormPost().load())
            return post(80, url, body, responseText);
        responseText = "connect error";
        return -1;
    } catch (...) {
        LogCaught(lcHttp(), QtWarningMsg, "posting the send form failed");
        return -40;
    }
}

void SendViaHttp(std::string& responseText, const std::string& address, const std::string& userId,
                 const std::string& password, const std::string& senderNumber,
                 const std::string& callback, const std::string& message,
                 const std::string& sendTime, const std::string& recipients, int32_t& code)
{
    // Preset to -1, so an exception inside the try leaves the code at -1.
    code = -1;
    std::string response;
    try {
        const int32_t status = PostSendForm(address, userId, password, senderNumber, callback,
                                            message, sendTime, recipients, response);
        // Any status but 1 counts as a failed post, including -40.
        if (status != 1) {
            code = -1;
        } else if (response.find('/') == std::string::npos) {
            code = -4;
        } else {
            // The code comes from the second '/'-separated field. For example, "OK/1/abc" gives
            // "1" and code 1, "OK/" gives an empty field and code -4, and a non-numeric field
            // gives 0.
            const std::string field = TrimBytes(SplitField(response, '/', 1));
            code = field.empty() ? -4 : SafeStrToInt(field);
        }
    } catch (...) {
        LogCaught(lcHttp(), QtWarningMsg, "sending through the form route failed");
    }
    // The response text is handed back even when the code is negative.
    responseText = response;
}

}  // namespace kemsa
