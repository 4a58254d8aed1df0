// One download of the update component, as the update check makes it: the
// body streamed into a file that appears only once it is whole. Exit 0 when
// the download succeeded.
#include "net/netentry.h"
#include "update/smartupdate.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: update_download_driver URL FILE\n", stderr);
        return 2;
    }
    kemsa::TSmartUpdate::SetHttpGet(&kemsa::HttpGetEntry);
    kemsa::TSmartUpdate updater;
    const int32_t result = updater.DownloadToFile(argv[1], QString::fromLocal8Bit(argv[2]));
    return result == 1 ? 0 : 1;
}
