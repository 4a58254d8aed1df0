// kemsa_net's entries, resolved by name from kemsa_core.
#include "core/netentry.h"

#include "core/logging.h"

#include <QtGlobal>

// release hands ownership to the caller in kemsa_core; an exception is logged and becomes nullptr
// instead of crossing the C entry.
extern "C" Q_DECL_EXPORT kemsa::TcpClient* kemsa_net_make_tcp_client()
{
    try {
        return kemsa::MakeQtTcpClientDirect().release();
    } catch (...) {
        kemsa::LogCaught(kemsa::lcGateway(), QtWarningMsg, "making the TCP client failed");
        return nullptr;
    }
}

extern "C" Q_DECL_EXPORT int kemsa_net_post_http(int port, const std::string* address,
                                                 const std::string* body, std::string* response)
{
    // A null argument returns -1 before any dereference.
    if (!address || !body || !response)
        return -1;
    return kemsa::PostHttpDirect(port, *address, *body, *response);
}
