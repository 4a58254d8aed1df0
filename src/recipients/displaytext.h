// The texts the windows show for an entry of the main list or a user list.
#pragma once

#include "recipients/record.h"

#include <QString>

#include <string>

namespace kemsa {

// "<name>(members) file" for a group (members read from the group's file, "?"
// when unknown), "name (info)" for a person, "name (info)?" for other kinds.
std::string MainLineText(const RecipientRecord& record, const QString& exeDir);
// "<<name>>" for a group, "name (info)" for anything else.
std::string UserLineText(const RecipientRecord& record);

}  // namespace kemsa
