// The network code's entries: Qt Network and what it pulls in (Kerberos,
// proxy discovery, ...) live in their own library, kemsa_net, loaded the
// first time the program talks to the network. A start that sends nothing
// (the main window, the help text) does not pay for them.
#pragma once

#include "gateway/tcpclient.h"

#include <memory>
#include <string>

namespace kemsa {

// The implementations inside kemsa_net.
std::unique_ptr<TcpClient> MakeQtTcpClientDirect();
// A post ends after `overallTimeoutMs` in all, or 30 s without a byte.
inline constexpr int kPostHttpOverallTimeoutMs = 30000;
int PostHttpDirect(int port, const std::string& address, const std::string& body,
                   std::string& response, int overallTimeoutMs = kPostHttpOverallTimeoutMs);

}  // namespace kemsa

// The C entries kemsa_core resolves in kemsa_net.
extern "C" {
kemsa::TcpClient* kemsa_net_make_tcp_client();
int kemsa_net_post_http(int port, const std::string* address, const std::string* body,
                        std::string* response);
}
