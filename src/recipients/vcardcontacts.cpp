// Stands in for the vCard reader and writer until they are written: reading
// says that vCard cannot be read yet, writing gives nothing.
#include "recipients/contactfiles.h"

namespace kemsa {

ContactFile ReadVCardContacts(const QByteArray&)
{
    ContactFile file;
    file.error = QStringLiteral("vCard 파일은 아직 읽을 수 없습니다.");
    file.format = QStringLiteral("vCard");
    return file;
}

QByteArray WriteVCardContacts(const std::vector<ExportContact>&)
{
    return {};
}

}  // namespace kemsa
