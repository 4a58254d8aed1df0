// Client object of the SMS gateway: the packet builders and the exchanges.
#pragma once

#include "core/myutill.h"  // DigitsOnly

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemsa {

class TcpClient;

// Gateway result codes.
enum GatewayCode : int32_t {
    kGwSuccess = 1,
    kGwNotConnected = -1,
    kGwLoginRejected = -2,
    kGwRejected = -3,
    kGwSystemError = -5,
    kGwFailure = -10,
    kGwNotBilledWithPhone = -20,
    kGwNotProPlan = -21,
    kGwSubmitFailure = -40,
};

inline constexpr int kLoginPacketSize = 216;
inline constexpr int kSubmitHeaderSize = 223;
inline constexpr int kQueryPacketSize = 102;

int32_t SwapBytes32(int32_t value);
uint16_t SwapBytes16(uint16_t value);
// Normalised recipient string ("name:digits;" per entry) and its entry count.
// Returns false for an empty input.
bool NormalizeRecipients(std::string_view recipients, std::string& normalized, int32_t& count);

class TSMSMClass {
public:
    TSMSMClass();
    virtual ~TSMSMClass();

    std::string HeaderCode;  // "0123"
    int32_t ReplyWaitMs;     // 5000: polling bound for a reply; connect timeout of a submission
    int32_t SendPauseMs;     // 1000: pause after a packet before the first look for a reply
    std::string SendTime;    // yyyymmddhhmm of the next submission; empty means now

    std::array<uint8_t, kLoginPacketSize> BuildLoginPacket(std::string_view userId,
                                                           std::string_view password) const;
    // Total packet length, or -10 when the packet cannot be built.
    int32_t BuildSubmitPacket(std::string_view userId, int32_t serial, std::string_view title,
                              std::string_view recipients, std::string_view callback,
                              std::string_view message,
                              std::array<uint8_t, kSubmitHeaderSize>& header,
                              std::string& body) const;
    // 1, or -10 when the packet cannot be built.
    int32_t BuildQueryPacket(std::string_view userId, uint8_t kind,
                             std::array<uint8_t, kQueryPacketSize>& packet) const;

    // Login check; leaves the connection open. 1, -1, -2, -3 or -10.
    int32_t CheckLogin(TcpClient& client, int32_t connectTimeoutMs, const std::string& host,
                       const std::string& port, std::string_view userId, std::string_view password);
    // Login and submission on one connection, with the diagnosis of a failure.
    int32_t SubmitMessage(TcpClient& client, const std::string& host, const std::string& port,
                          std::string_view userId, std::string_view password,
                          std::string_view recipients, std::string_view callback,
                          std::string_view message, int32_t serial, int32_t& resultCode);
    // Account query on the open connection. 1 or -10.
    int32_t QueryAccount(TcpClient& client, int32_t waitMs, std::string_view userId, uint8_t kind,
                         std::string& firstValue, std::string& secondValue);
};

}  // namespace kemsa
