// The network module's entry.
#include "net/netentry.h"

#include "core/logging.h"

#include <QtGlobal>

namespace {

kemsa::TcpClient* MakeTcpClient()
{
    try {
        // The pointer is released, so the caller owns the client; a throw is logged and becomes
        // null instead of leaving through the function pointer.
        return kemsa::MakeQtTcpClientDirect().release();
    } catch (...) {
        kemsa::LogCaught(kemsa::lcGateway(), QtWarningMsg, "making the TCP client failed");
        return nullptr;
    }
}

int PostHttp(int port, const std::string* address, const std::string* body, std::string* response)
{
    // A null argument gives -1 and leaves the response untouched.
    if (!address || !body || !response)
        return -1;
    return kemsa::PostHttpDirect(port, *address, *body, *response);
}

}  // namespace

extern "C" Q_DECL_EXPORT const kemsa::NetEntry* kemsa_net_entry()
{
    // Static, so the pointer returned stays valid; the order follows NetEntry's fields.
    static const kemsa::NetEntry entry = {kemsa::kNetInterfaceVersion, &MakeTcpClient, &PostHttp,
                                          &kemsa::HttpGetEntry};
    return &entry;
}
