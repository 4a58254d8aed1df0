// Where the program keeps its data: settings, the address book, list files
// named by relative paths, the result files of the command line.
#pragma once

#include <QString>

namespace kemsa {

// The application folder for the executable started as `exePath` (not
// following a link: a link's own folder counts), with a trailing '/':
//   1. KEMSA_HOME when set and not empty (made owner-only when missing);
//   2. else the executable's folder when this user can write it and it is
//      not where the system installs programs (a portable folder);
//   3. else $XDG_DATA_HOME/kemsa ($HOME/.local/share/kemsa when
//      XDG_DATA_HOME is unset or not absolute), made owner-only when missing.
// Empty when the chosen folder does not exist and cannot be made, with the
// folder and the system's reason in `error`.
QString ApplicationFolder(const QString& exePath, QString* error = nullptr);

}  // namespace kemsa
