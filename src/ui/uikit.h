// Small pieces every window uses: the beep, the plain message box, the
// Korean font, the floor of a window's design size, Qt's own texts in
// Korean, CP949 at the widget edge, and edits that refuse characters CP949
// cannot hold.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QSize;
class QWidget;

namespace kemsa::ui {

// The system beep. Tests may count beeps instead.
void Beep();
void SetBeepHook(std::function<void()> hook);

// A message box with an OK button and no title, modal to `parent`. Texts use
// CR as line break, as the program's own texts do.
void ShowMessage(QWidget* parent, const QString& text);

QString Text(std::string_view cp949);    // CP949 -> widget text
std::string Bytes(const QString& text);  // widget text -> CP949 (unmappable characters dropped)
QString Ko(const char* utf8);            // a Korean literal of the sources
// Bytes(text) cut to at most `maxBytes` at a character boundary: no half of a
// double-byte character is ever kept.
std::string BytesCut(const QString& text, size_t maxBytes);

// An installed Korean font for the program's windows (the original's Korean
// fonts fall back to it).
void ApplyKoreanFont();

// Makes `content` the layout of `window` on a floor of the window's design
// client size, and sizes the window to it: the window is never smaller than
// its design, and larger where its texts need more room (a larger font, a
// scale factor, a longer caption). The floor stays: when the texts later
// need more, the window grows with them.
void SetLayoutOnDesignFloor(QWidget* window, QLayout* content, const QSize& design);

// Qt's own texts (the buttons of message boxes, file dialogs, edit menus)
// in Korean, like the program's: Qt's Korean translation from the system's
// Qt translations, installed into the application. False when it is not
// installed there (Debian: qt6-translations-l10n); Qt then speaks English.
bool InstallQtTranslation();

// A character CP949 cannot hold is refused with a beep as it is typed.
void RestrictToCp949(QLineEdit* edit);
void RestrictToCp949(QPlainTextEdit* edit);

}  // namespace kemsa::ui
