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

// The folder part of a path ("." for a bare name, "/" for a name in the
// root); no system call, so the path need not exist.
std::string FolderOf(const std::string& path);

// The environment `environment` with every "name=..." entry dropped and,
// when `value` is given, "name=value" added.
std::vector<std::string> WithVariable(const std::vector<std::string>& environment,
                                      const std::string& name, const std::string* value);

// --- Platform (POSIX) -----------------------------------------------------

void SleepMs(long long ms);

// Waits until the process `pid` no longer runs (a zombie counts as ended),
// checking every `pollMs` for at most `limitMs`. True when it ended in time.
bool WaitForProcessEnd(long long pid, long long pollMs, long long limitMs);

// The path with every link and "."/".." resolved; empty when it names
// nothing.
std::string RealPath(const std::string& path);
// The resolved folder this upgrader's own executable lies in (empty when
// unknown).
std::string OwnFolder();

// A regular file (following links); a folder does not count.
bool IsRegularFile(const std::string& path);
// Anything of that name, a dangling link included.
bool NameExists(const std::string& path);

// Gives a regular file (never through a link) the owner's write permission:
// Linux's counterpart of clearing the read-only attribute. Does nothing when
// there is no such file.
void MakeOwnerWritable(const std::string& path);

// Gives `path` the permissions `model` has (the program it replaces), so
// whoever could run the old program can run the new one; the owner may
// always read, write and run it. Without a readable model, only the owner's
// execute permission is added.
bool TakeModeOf(const std::string& model, const std::string& path, std::string& error);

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

// Removes a folder of this user's with the files and links in it (never
// what a link points to, never a subfolder: one keeps the folder). A
// folder that is already gone is success.
bool RemoveFolderWithFiles(const std::string& folder, std::string& error);

// This process's environment, as "name=value" entries.
std::vector<std::string> CurrentEnvironment();

// Starts `argv[0]` with that argument vector and `environment`, directly
// (no shell, no search of PATH), and does not wait for it.
bool StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  std::string& error);

// --- The run ----------------------------------------------------------------

// The whole sequence for the program's arguments (without the program's own
// name). Returns the exit status; never throws.
int Run(const std::vector<std::string>& args);

}  // namespace kemsa::upgrader
