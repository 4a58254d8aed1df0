// The window module's entry.
#include "ui/uientry.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const kemsa::UiEntry* kemsa_ui_entry()
{
    // Static, so the returned pointer stays valid; the version comes first so the loader can check
    // it before calling any function.
    static const kemsa::UiEntry entry = {kemsa::kUiInterfaceVersion, &kemsa::ui::RunWindowedEntry,
                                         &kemsa::ui::RunPageEntry,
                                         &kemsa::ui::ShowPlainMessageEntry};
    return &entry;
}
