// The shared utility routines. None of them throws to its caller: every failure
// becomes the fixed result value documented beside the routine.
//
// Texts are byte strings in code page 949; file paths are QStrings (the
// operating system's own encoding is handled by Qt at that edge).
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace kemsa {

// Leading and trailing bytes of value 32 or less removed.
std::string TrimBytes(std::string_view text);

// Upper-cases ASCII a..z, leaving every byte of a double-byte CP949 character
// alone (the second byte of a pair may be an ASCII letter: 똠 is 8C 63).
std::string UpperAsciiCp949(std::string_view text);

// The scrambler proper. `start` is the random start value (0..255) used when
// encoding; it is ignored when decoding. Returns false on a malformed input.
bool ScrambleCore(std::string_view text, std::string_view key, bool encode, int start,
                  std::string& out);
// Scrambled form: two hex digits of a random start byte, then two per byte.
std::string ScrambleText(std::string_view plain, std::string_view key);
std::string UnscrambleText(std::string_view scrambled, std::string_view key);

// Windows profile access: one open, read or write, close per call.
std::string ReadIniValue(const QString& path, std::string_view section, std::string_view key,
                         std::string_view def);
bool WriteIniValue(const QString& path, std::string_view section, std::string_view key,
                   std::string_view value);
// Empty text on success, "ERR" on failure.
std::string WriteIniChecked(const QString& path, std::string_view section, std::string_view key,
                            std::string_view value);

// Decimal or hexadecimal ($, x, 0x) 32-bit integer; 0 for anything else.
int32_t SafeStrToInt(std::string_view text);

// Field `index` (0-based) of `text` split at `separator`; empty when absent.
std::string SplitField(std::string_view text, char separator, int index);

// Processes pending events of the application (timers, sockets, input).
void PumpMessages();
// Waits `ms` milliseconds while processing events.
void WaitWithMessages(int ms);
// A plain sleep that processes nothing.
void SleepMs(int ms);

// The computer's network name (CP949), at most 255 bytes; empty on failure.
std::string GetComputerNameText();

// Keeps the bytes '0'..'9' (a phone number typed as 010-1234-5678 gives 01012345678).
std::string DigitsOnly(std::string_view text);

// File name of `path` without its last extension.
std::string FileBaseName(std::string_view path);

// Diagnostic text as a debug line of kemsa.core (off unless switched on).
void DebugOut(std::string_view text);

}  // namespace kemsa
