/*
 * Finds the bytes of each late-loaded module inside the executable and turns them into the
 * module's entry function. Info maps a module to its diagnostic name and image bounds.
 * ProgramModuleEntry checks those bounds, loads the image with LoadModuleImage, looks up the
 * symbol with ModuleSymbol, and keeps the outcome in a static slot per module.
 */
#include "app/modules.h"

#include "core/logging.h"

#include <mutex>

// The images the executable carries (see app/image): weak, so that a program
// without them (a test, a tool) links and finds none.
extern "C" {
// Each use declares a begin and an end symbol for one image; a weak symbol that nothing defines
// resolves to null, and Info passes that null on.
#define KEMSA_MODULE_IMAGE(name)                                                                   \
    extern const char kemsa_##name##_image[] __attribute__((weak));                                \
    extern const char kemsa_##name##_image_end[] __attribute__((weak));
KEMSA_MODULE_IMAGE(net)
KEMSA_MODULE_IMAGE(ui)
KEMSA_MODULE_IMAGE(web)
KEMSA_MODULE_IMAGE(history)
#undef KEMSA_MODULE_IMAGE
}

namespace kemsa {
namespace {

struct ModuleInfo {
    const char* name;
    const char* begin;
    const char* end;
};

ModuleInfo Info(ProgramModule module)
{
    switch (module) {
    case ProgramModule::Network:
        return {"kemsa_net", kemsa_net_image, kemsa_net_image_end};
    case ProgramModule::Windows:
        return {"kemsa_ui", kemsa_ui_image, kemsa_ui_image_end};
    case ProgramModule::Browser:
        return {"kemsa_web", kemsa_web_image, kemsa_web_image_end};
    case ProgramModule::History:
        return {"kemsa_history", kemsa_history_image, kemsa_history_image_end};
    }
    // Reached only by a value outside the four enumerators; the null bounds make
    // ProgramModuleEntry report that the program carries no image.
    return {"?", nullptr, nullptr};
}

struct Loaded {
    std::once_flag once;
    void* entry = nullptr;
    QString error;
};

}  // namespace

void* ProgramModuleEntry(ProgramModule module, const char* symbol, QString& error)
{
    static Loaded loaded[4];
    Loaded& slot = loaded[static_cast<int>(module)];
    // The load runs once per module and a failure is cached too, so later calls get the same null
    // and error without retrying, and concurrent first calls wait for that one load.
    std::call_once(slot.once, [&] {
        const ModuleInfo info = Info(module);
        if (!info.begin || !info.end || info.end <= info.begin) {
            slot.error =
                QStringLiteral("this program carries no image of %1").arg(QLatin1String(info.name));
        } else if (void* handle = LoadModuleImage(info.begin, size_t(info.end - info.begin),
                                                  info.name, slot.error)) {
            slot.entry = ModuleSymbol(handle, symbol, slot.error);
        }
        if (!slot.entry)
            qCWarning(lcCore, "%s cannot be loaded: %s", info.name, qPrintable(slot.error));
    });
    error = slot.error;
    return slot.entry;
}

}  // namespace kemsa
