// The network module's boundary. Qt Network and what it pulls in (Kerberos,
// proxy discovery, ...) live in a module of their own that the executable
// carries and loads the first time the program talks to the network, so a
// start that sends nothing (the main window, the help text) does not pay for
// them. Both sides include this header: the module defines the entry, the
// program's loader (app/network.cpp) looks it up by name and checks the
// version before it calls anything.
#pragma once

#include "gateway/tcpclient.h"
#include "update/smartupdate.h"

#include <memory>
#include <string>

namespace kemsa {

// Raised whenever the entry below changes, so that a module of another build
// is refused instead of being called through a different layout.
inline constexpr int kNetInterfaceVersion = 1;

struct NetEntry {
    int interfaceVersion;  // kNetInterfaceVersion of the module's build
    // A Qt TCP client (owned by the caller), or null.
    TcpClient* (*makeTcpClient)();
    // One form post: 1 and the response body, or -1 and "connect error".
    int (*postHttp)(int port, const std::string* address, const std::string* body,
                    std::string* response);
    HttpGetFn httpGet;
};

// The implementations inside the module (tests call them directly).
std::unique_ptr<TcpClient> MakeQtTcpClientDirect();
// A post ends after `overallTimeoutMs` in all, or 30 s without a byte.
inline constexpr int kPostHttpOverallTimeoutMs = 30000;
int PostHttpDirect(int port, const std::string& address, const std::string& body,
                   std::string& response, int overallTimeoutMs = kPostHttpOverallTimeoutMs);
int HttpGetEntry(const HttpGetRequest* request, QIODevice* sink, const HttpGetEvents* events);

}  // namespace kemsa

// The module's entry, looked up by this name.
extern "C" const kemsa::NetEntry* kemsa_net_entry();
inline constexpr char kNetEntrySymbol[] = "kemsa_net_entry";
