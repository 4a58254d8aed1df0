#include "ui/formstorage.h"

#include "core/ini.h"
#include "core/logging.h"
#include "core/myutill.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

namespace kemsa::ui {
namespace {

// The values of the show command and flag the placement keys were first
// written with (the Windows window-placement ones).
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kRestoreToMaximized = 2;

constexpr char kFlags[] = "Flags";
constexpr char kShowCmd[] = "ShowCmd";
constexpr char kPixelsPerInch[] = "PixelsPerInch";
constexpr char kMinMaxPos[] = "MinMaxPos";
constexpr char kNormPos[] = "NormPos";

std::string SectionBytes(const QString& section)
{
    return section.toStdString();  // the section names are ASCII
}

// "a,b,c,d" with four whole numbers (blanks around them allowed).
std::optional<std::vector<int>> FourInts(const std::string& text)
{
    std::vector<int> values;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        if ((i < 3) != (comma != std::string::npos))
            return std::nullopt;
        const std::string field = TrimBytes(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        bool ok = false;
        const int value = QString::fromStdString(field).toInt(&ok);
        if (!ok)
            return std::nullopt;
        values.push_back(value);
        start = comma + 1;
    }
    return values;
}

int ScreenPixelsPerInch(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

// A rectangle that shows at least a corner on some screen is left where it
// is; one that lies off every screen (a monitor since removed) is centred on
// the primary screen, shrunk to fit it.
QRect OntoScreen(QRect rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->availableGeometry().intersects(rect))
            return rect;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return rect;
    const QRect area = primary->availableGeometry();
    rect.setSize(rect.size().boundedTo(area.size()));
    rect.moveCenter(area.center());
    return rect;
}

}  // namespace

FormStorage::FormStorage(QString section) : section_(std::move(section)) {}

std::optional<FormStorage::Placement> FormStorage::Read() const
{
    if (iniPath_.isEmpty())
        return std::nullopt;
    const IniDocument doc = kemsa::IniFile::Load(iniPath_);
    const std::string section = SectionBytes(section_);
    const auto normal = FourInts(doc.Value(section, kNormPos, ""));
    if (!normal)
        return std::nullopt;
    Placement p;
    p.flags = SafeStrToInt(doc.Value(section, kFlags, "0"));
    p.showCmd = SafeStrToInt(doc.Value(section, kShowCmd, "1"));
    p.pixelsPerInch = SafeStrToInt(doc.Value(section, kPixelsPerInch, "0"));
    const auto& n = *normal;
    p.normal = QRect(n[0], n[1], n[2] - n[0], n[3] - n[1]);
    return p;
}

bool FormStorage::Restore(QWidget& window) const
{
    if (!Active())
        return false;
    try {
        const auto stored = Read();
        if (!stored || stored->normal.width() <= 0 || stored->normal.height() <= 0)
            return false;
        QRect rect = stored->normal;
        // A placement stored on a screen of another resolution keeps its
        // physical size, as the window's fonts do.
        const int ppi = ScreenPixelsPerInch(window);
        if (stored->pixelsPerInch > 0 && stored->pixelsPerInch != ppi) {
            const double scale = double(ppi) / stored->pixelsPerInch;
            rect.setSize(QSize(static_cast<int>(std::lround(rect.width() * scale)),
                               static_cast<int>(std::lround(rect.height() * scale))));
        }
        rect.setSize(rect.size().expandedTo(window.minimumSize()).boundedTo(window.maximumSize()));
        window.setGeometry(OntoScreen(rect));
        // A window that was closed minimized opens normal (or maximized when
        // it was maximized before): never as an icon nobody sees.
        const bool maximized =
            stored->showCmd == kShowMaximized ||
            (stored->showCmd == kShowMinimized && (stored->flags & kRestoreToMaximized));
        if (maximized)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return true;
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "restoring a window's place failed", iniPath_);
        return false;
    }
}

bool FormStorage::Store(const QWidget& window) const
{
    if (!Active())
        return false;
    try {
        const Qt::WindowStates state = window.windowState();
        int showCmd = kShowNormal;
        int flags = 0;
        if (state & Qt::WindowMinimized) {
            showCmd = kShowMinimized;
            if (state & Qt::WindowMaximized)
                flags = kRestoreToMaximized;
        } else if (state & Qt::WindowMaximized) {
            showCmd = kShowMaximized;
        }
        QRect normal = window.normalGeometry();
        if (!normal.isValid())
            normal = window.geometry();
        const std::string section = SectionBytes(section_);
        const std::string normPos = std::to_string(normal.left()) + "," +
                                    std::to_string(normal.top()) + "," +
                                    std::to_string(normal.left() + normal.width()) + "," +
                                    std::to_string(normal.top() + normal.height());
        const std::string ppi = std::to_string(ScreenPixelsPerInch(window));
        // One update: the five keys land together or not at all.
        const bool stored = kemsa::IniFile::Update(iniPath_, [&](IniDocument& doc) {
            return doc.SetValue(section, kFlags, std::to_string(flags)) &&
                   doc.SetValue(section, kShowCmd, std::to_string(showCmd)) &&
                   doc.SetValue(section, kPixelsPerInch, ppi) &&
                   doc.SetValue(section, kMinMaxPos, "-1,-1,-1,-1") &&
                   doc.SetValue(section, kNormPos, normPos);
        });
        if (!stored)
            qCWarning(lcUi, "the window's place was not kept in %s: %s",
                      qPrintable(LogPath(iniPath_)), qPrintable(FileWriteProblem(iniPath_)));
        return stored;
    } catch (...) {
        LogCaught(lcUi(), QtWarningMsg, "keeping a window's place failed", iniPath_);
        return false;
    }
}

}  // namespace kemsa::ui
