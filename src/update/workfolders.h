// Work folders that earlier runs left in the temporary folder: a run that
// ended before its update was handed over (killed, crashed, a download that
// failed while the folder could not be removed) leaves its private folder.
#pragma once

#include <QString>

#include <cstdint>

namespace kemsa {

// True while a process with this id exists (also one of another user).
bool ProcessExists(int64_t pid);

// Removes from `folder` (the temporary folder by default) every work folder
// named as TSmartUpdate names them (kWorkFolderPrefix, a process id, "-",
// six characters) that is a real folder (not a link), is owned by this user
// and whose process has ended. One listing of `folder`; returns how many
// were removed.
int RemoveLeftWorkFolders(const QString& folder = QString());

// The same once per process; later calls do nothing.
void RemoveLeftWorkFoldersOnce();

}  // namespace kemsa
