// The TCP client the gateway exchanges run over. The exchanges need only the
// operations below; the Qt implementation keeps the application responsive:
// its waits (connect, send) process pending events in slices of at most 250 ms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QTcpSocket;

namespace kemsa {

class TcpClient {
public:
    virtual ~TcpClient() = default;

    virtual bool IsConnected() const = 0;
    // Closes the connection and drops buffered bytes; harmless when closed.
    virtual void Disconnect() = 0;
    virtual void SetHost(const std::string& host) = 0;
    virtual void SetPort(int port) = 0;
    // Opens the connection within `timeoutMs`; false when it cannot.
    virtual bool Connect(int timeoutMs) = 0;
    // False when the connection has been closed (by the peer or otherwise),
    // even when received bytes are still buffered.
    virtual bool CheckForDisconnect() = 0;
    // Moves arrived bytes into the receive buffer without waiting; returns the
    // number of bytes that arrived since the previous poll, or 0.
    virtual int Poll() = 0;
    // Takes the `n` oldest buffered bytes (fewer when fewer are buffered);
    // does nothing when n < 1.
    virtual std::string ReadExact(int n) = 0;
    // Sends the bytes; false when they could not all be handed to the network.
    virtual bool WriteNow(const std::string& bytes) = 0;
};

}  // namespace kemsa
