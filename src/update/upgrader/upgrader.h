// The upgrader: a small program of its own, without Qt, that finishes a
// self-update after the application has closed. Its pieces are split so that
// the text rules (upgrader_text.cpp) carry no system calls and every system
// call lives in the one platform file (upgrader_posix.cpp).
#pragma once

#include <string>
#include <vector>

namespace kemsa::upgrader {

// --- Text rules -----------------------------------------------------------

// A number read leniently: blanks in front are skipped, an optional sign,
// then the leading digits; anything else reads as 0. Saturates instead of
// overflowing, and never fails.
long long ReadNumber(const std::string& text);

// True when the text holds nothing but control characters and blanks.
bool IsBlank(const std::string& text);

// Equal when ASCII letters are compared without regard to case (other bytes,
// including UTF-8 ones, must match exactly).
bool SameTextIgnoringAsciiCase(const std::string& a, const std::string& b);

// Splits the parameter text into arguments: blanks (space and tab) separate
// arguments outside double quotes; a double quote starts or ends a quoted
// stretch and is not part of the value; quoted and bare stretches that touch
// make one argument ("a"b -> ab); "" alone is an empty argument. Backslashes
// are ordinary characters, because they are ordinary in Linux paths.
std::vector<std::string> SplitParameters(const std::string& text);

// --- Platform (POSIX) -----------------------------------------------------

void SleepMs(long long ms);

// Waits until the process `pid` no longer runs (a zombie counts as ended),
// checking every `pollMs` for at most `limitMs`. True when it ended in time.
bool WaitForProcessEnd(long long pid, long long pollMs, long long limitMs);

// A regular file (following links); a folder does not count.
bool IsRegularFile(const std::string& path);
// Anything of that name, a dangling link included.
bool NameExists(const std::string& path);

// Gives a regular file (never through a link) the owner's write permission:
// Linux's counterpart of clearing the read-only attribute. Does nothing when
// there is no such file.
void MakeOwnerWritable(const std::string& path);
// Adds the owner's execute permission to a regular file.
bool MakeOwnerExecutable(const std::string& path, std::string& error);

// Removes a name; a name that is already gone is success.
bool RemoveName(const std::string& path, std::string& error);
bool RenameFile(const std::string& from, const std::string& to, std::string& error);
// True when a rename failed only because the two names are on different
// file systems.
bool LastRenameCrossedFileSystems();

// Copies `from` over `to` through a private temporary file in `to`'s folder
// and a rename, so `to` is never half written; the copy keeps the source's
// permissions and its modification time (the release stamp).
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error);

// Starts `argv[0]` with that argument vector and the current environment,
// directly (no shell, no search of PATH), and does not wait for it.
bool StartProcess(const std::vector<std::string>& argv, std::string& error);

// --- The run ----------------------------------------------------------------

// The whole sequence for the program's arguments (without the program's own
// name). Returns the exit status; never throws.
int Run(const std::vector<std::string>& args);

}  // namespace kemsa::upgrader
