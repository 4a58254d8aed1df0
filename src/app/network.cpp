// The network routines: each loads the network module on first use.
#include "app/network.h"

#include "app/modules.h"
#include "core/logging.h"
#include "gateway/httproute.h"
#include "net/netentry.h"

#include <mutex>

// A program that links the network code itself (a test) has the entry at
// hand; the executable has not, and loads it from the image it carries.
#pragma weak kemsa_net_entry

namespace kemsa {
namespace {

const NetEntry* Net()
{
    static const NetEntry* entry = [] {
        QString error;
        const NetEntry* found = LoadModuleEntry<NetEntry>(
            ProgramModule::Network, kNetEntrySymbol, &kemsa_net_entry, kNetInterfaceVersion, error);
        if (!found)
            qCWarning(lcCore, "the network code cannot be loaded: %s", qPrintable(error));
        return found;
    }();
    return entry;
}

// Stands in until the first use, then forwards to the Qt client of the
// network module.
class DeferredTcpClient : public TcpClient {
public:
    bool IsConnected() const override { return real_ && real_->IsConnected(); }
    void Disconnect() override
    {
        if (real_)
            real_->Disconnect();
    }
    void SetHost(const std::string& host) override
    {
        if (Real())
            real_->SetHost(host);
    }
    void SetPort(int port) override
    {
        if (Real())
            real_->SetPort(port);
    }
    bool Connect(int timeoutMs) override { return Real() && real_->Connect(timeoutMs); }
    bool CheckForDisconnect() override { return real_ && real_->CheckForDisconnect(); }
    int Poll() override { return real_ ? real_->Poll() : 0; }
    std::string ReadExact(int n) override { return real_ ? real_->ReadExact(n) : std::string(); }
    bool WriteNow(const std::string& bytes) override { return real_ && real_->WriteNow(bytes); }

private:
    TcpClient* Real()
    {
        if (!real_ && !failed_) {
            if (const NetEntry* net = Net())
                real_.reset(net->makeTcpClient());
            failed_ = !real_;
        }
        return real_.get();
    }

    std::unique_ptr<TcpClient> real_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<TcpClient> MakeQtTcpClient()
{
    return std::make_unique<DeferredTcpClient>();
}

int PostHttp(int port, const std::string& address, const std::string& body, std::string& response)
{
    if (const NetEntry* net = Net())
        return net->postHttp(port, &address, &body, &response);
    response = "connect error";
    return -1;
}

int HttpGet(const HttpGetRequest* request, QIODevice* sink, const HttpGetEvents* events)
{
    if (const NetEntry* net = Net())
        return net->httpGet(request, sink, events);
    return static_cast<int>(HttpGetResult::Failed);
}

void InstallNetwork()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetFormPost(&PostHttp);
        TSmartUpdate::SetHttpGet(&HttpGet);
    });
}

}  // namespace kemsa
