// The window placement store: a window's position, size and state kept in one
// section of the settings file (SMSFORM, UserListForm, WebFORM) under the keys
// the settings files of earlier versions already hold:
//
//   Flags=0               2 when a minimized window goes back to maximized
//   ShowCmd=1             1 normal, 2 minimized, 3 maximized
//   PixelsPerInch=96      the screen's resolution when the placement was stored
//   MinMaxPos=-1,-1,-1,-1 minimized and maximized positions (not used here)
//   NormPos=l,t,r,b       the normal (not maximized) rectangle
//
// The owner restores the placement just before the window is first shown and
// stores it when the window closes. An unbound or inactive store does nothing.
#pragma once

#include <QRect>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace kemsa::ui {

class FormStorage {
public:
    explicit FormStorage(QString section);

    // Binds the store to a settings file; an empty path unbinds it.
    void SetIniFile(const QString& path) { iniPath_ = path; }
    const QString& IniFile() const { return iniPath_; }
    void SetActive(bool active) { active_ = active; }
    bool Active() const { return active_ && !iniPath_.isEmpty(); }
    const QString& Section() const { return section_; }

    // Places `window` (not yet shown) as stored: the normal rectangle, scaled
    // when the screen's resolution changed since, moved onto a screen when it
    // lies off every screen, and the maximized state. A minimized window
    // opens normal. False when nothing usable is stored.
    bool Restore(QWidget& window) const;
    // Writes the five keys in one update of the file. False when inactive or
    // when the file could not be written.
    bool Store(const QWidget& window) const;

    // What a section holds, parsed; std::nullopt when NormPos is missing or
    // malformed.
    struct Placement {
        int flags = 0;
        int showCmd = 1;
        int pixelsPerInch = 0;
        QRect normal;  // in the screen's coordinates, right/bottom exclusive
    };
    std::optional<Placement> Read() const;

private:
    QString section_;
    QString iniPath_;
    bool active_ = false;
};

}  // namespace kemsa::ui
