// The second way a message goes out: a form posted to an SMS web service.
#pragma once

#include <cstdint>
#include <string>

namespace kemsa {

// "http://" in front of an address that names no scheme; an address with a
// scheme (any letter case) is used as it stands.
std::string CompleteFormAddress(const std::string& address);

// The form body: values go in as their bytes, with no escaping, because the
// receiving service reads them that way.
std::string BuildSendForm(const std::string& userId, const std::string& password,
                          const std::string& senderNumber, const std::string& callback,
                          const std::string& message, const std::string& sendTime,
                          const std::string& recipients);

// The one-shot HTTP POST the form goes out by: 1 and the response body, or
// -1 and "connect error". The program sets it at its start (the network code
// is loaded only when first used); until then every post fails as with no
// network.
using FormPostFn = int (*)(int port, const std::string& address, const std::string& body,
                           std::string& response);
void SetFormPost(FormPostFn post);

// Status of the post: 1, -1 (the post failed), or -40 (unexpected failure).
int32_t PostSendForm(const std::string& address, const std::string& userId,
                     const std::string& password, const std::string& senderNumber,
                     const std::string& callback, const std::string& message,
                     const std::string& sendTime, const std::string& recipients,
                     std::string& responseText);

// code: 1 sent; -1 the post failed; -4 no numeric outcome; else the service's number.
void SendViaHttp(std::string& responseText, const std::string& address, const std::string& userId,
                 const std::string& password, const std::string& senderNumber,
                 const std::string& callback, const std::string& message,
                 const std::string& sendTime, const std::string& recipients, int32_t& code);

}  // namespace kemsa
