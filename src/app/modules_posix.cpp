// Loading a module from memory: its bytes go to an anonymous in-memory file
// that the dynamic loader opens by its /proc path. Nothing is written to disk,
// and the module is exactly the bytes the executable carries.
#include "app/modules.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace kemsa {

void* LoadModuleImage(const char* data, size_t size, const char* name, QString& error)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("memfd_create: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QStringLiteral("writing the image: %1")
                        .arg(QString::fromLocal8Bit(n < 0 ? strerror(errno) : "no progress"));
            close(fd);
            return nullptr;
        }
        done += size_t(n);
    }
    // The image's pages in the executable were read once and are not needed
    // again (the module runs from the in-memory file): handing them back
    // keeps the copy from costing memory for the process's life. They are
    // read-only file pages, so dropping them loses nothing.
    const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(data) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t last = (uintptr_t(data) + size) & ~(pageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);

    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The module's own symbols stay its own; what it needs of the program it
    // finds in the executable, which exports its symbols.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = QString::fromLocal8Bit(reason ? reason : "dlopen failed");
        close(fd);
        return nullptr;
    }
    // The descriptor stays open while the module is loaded: the loader knows
    // a module by its path, and a later module given the same descriptor
    // number, hence the same path, would be taken for this one.
    return handle;
}

void* ModuleSymbol(void* module, const char* symbol, QString& error)
{
    dlerror();
    void* address = dlsym(module, symbol);
    if (!address) {
        const char* reason = dlerror();
        error = QString::fromLocal8Bit(reason ? reason : "symbol not found");
    }
    return address;
}

}  // namespace kemsa
