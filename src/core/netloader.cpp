// The network routines as the rest of the program calls them: each loads
// kemsa_net on first use (see core/netentry.h).
#include "core/cli.h"
#include "core/myutill.h"
#include "core/netentry.h"

#include <QLibrary>

#include <cstdio>

namespace kemsa {
namespace {

QLibrary* NetLibrary()
{
    static QLibrary* library = [] {
        auto* lib = new QLibrary(ProgramLibraryPath("kemsa_net"));
        if (!lib->load())
            std::fprintf(stderr, "kemsa: %s\n", qPrintable(lib->errorString()));
        return lib;  // kept for the process's life, like the code it holds
    }();
    return library;
}

template <typename Fn> Fn Resolve(const char* name)
{
    QLibrary* lib = NetLibrary();
    return lib->isLoaded() ? reinterpret_cast<Fn>(lib->resolve(name)) : nullptr;
}

// Stands in until the first use, then forwards to the Qt client of kemsa_net;
// when that library cannot be loaded every operation fails like a network
// that is down.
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
            using MakeFn = TcpClient* (*)();
            if (auto make = Resolve<MakeFn>("kemsa_net_make_tcp_client"))
                real_.reset(make());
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
    using PostFn = int (*)(int, const std::string*, const std::string*, std::string*);
    if (auto post = Resolve<PostFn>("kemsa_net_post_http"))
        return post(port, &address, &body, &response);
    response = "connect error";
    return -1;
}

}  // namespace kemsa
