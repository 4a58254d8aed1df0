// The network routines as the rest of the program calls them. The code behind
// them (Qt Network) is a module of its own, loaded on first use (see
// net/netentry.h); when it cannot be loaded every operation fails like a
// network that is down.
#pragma once

#include "gateway/tcpclient.h"
#include "update/smartupdate.h"

#include <memory>
#include <string>

namespace kemsa {

// A Qt TCP client (QTcpSocket) for the gateway's exchanges.
std::unique_ptr<TcpClient> MakeQtTcpClient();

// One-shot HTTP POST. Returns 1 and the response body, or -1 and
// "connect error" when the request fails.
int PostHttp(int port, const std::string& address, const std::string& body, std::string& response);

// One GET for the update component (see HttpGetFn).
int HttpGet(const HttpGetRequest* request, QIODevice* sink, const HttpGetEvents* events);

// Hands the routines above to the components that take theirs from outside:
// the form post of the send route and the update component's downloads.
void InstallNetwork();

}  // namespace kemsa
