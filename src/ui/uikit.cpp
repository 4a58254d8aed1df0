#include "ui/uikit.h"

#include "core/codepage.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QTranslator>
#include <QValidator>

namespace kemsa::ui {
namespace {

std::function<void()>& BeepHook()
{
    static std::function<void()> hook;
    return hook;
}

bool Representable(const QString& text)
{
    return !text.isEmpty() && ToCp949(text).has_value();
}

class Cp949Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty() || ToCp949(input))
            return Acceptable;
        Beep();
        return Invalid;
    }
};

// Typed text and pasted text both arrive as key or input-method events or
// through insertFromMimeData; the filter sees the typed ones.
class Cp949InputFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty() && text.at(0).isPrint() && !Representable(text)) {
                Beep();
                return true;
            }
        } else if (event->type() == QEvent::InputMethod) {
            const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
            if (!text.isEmpty() && !Representable(text)) {
                Beep();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void Beep()
{
    if (BeepHook())
        BeepHook()();
    else
        QApplication::beep();
}

void SetBeepHook(std::function<void()> hook)
{
    BeepHook() = std::move(hook);
}

void ShowMessage(QWidget* parent, const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::NoIcon, QString(), shown, QMessageBox::Ok, parent);
    box.exec();
}

QString Text(std::string_view cp949)
{
    return FromCp949(cp949);
}

std::string Bytes(const QString& text)
{
    if (auto bytes = ToCp949(text))
        return *bytes;
    QString kept;
    for (const QChar c : text) {
        if (ToCp949(QString(c)))
            kept += c;
    }
    return ToCp949(kept).value_or(std::string());
}

std::string BytesCut(const QString& text, size_t maxBytes)
{
    std::string bytes = Bytes(text);
    // In CP949 a byte from 0x81 up leads a two-byte character; anything
    // below stands alone.
    size_t kept = 0;
    while (kept < bytes.size()) {
        const size_t width = static_cast<unsigned char>(bytes[kept]) >= 0x81 ? 2 : 1;
        if (kept + width > maxBytes || kept + width > bytes.size())
            break;
        kept += width;
    }
    bytes.resize(kept);
    return bytes;
}

QString Ko(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

void ApplyKoreanFont()
{
    // The original asks for 굴림 / 굴림체 (Windows fonts); Linux machines carry
    // Nanum or Noto CJK instead. The families are handed over as a list that
    // the font engine resolves when it first draws text: enumerating the
    // installed fonts here would cost milliseconds of every start.
    const QStringList families{QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR"),
                               QStringLiteral("UnDotum"), QStringLiteral("Baekmuk Gulim")};
    for (const char* old : {"굴림", "굴림체", "Gulim", "GulimChe", "MS Sans Serif"})
        QFont::insertSubstitutions(QString::fromUtf8(old), families);
    QFont font = QApplication::font();
    font.setFamily(families.first());
    // Outlines are drawn as designed. The light auto-hinter, the usual
    // default, first measures alignment zones over a set of sample glyphs
    // spread through the face: for a Korean face that reads well over a
    // megabyte of the font file and costs a millisecond at every start, for
    // a vertical snapping that these faces do not need at window sizes.
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

void SetLayoutOnDesignFloor(QWidget* window, QLayout* content, const QSize& design)
{
    // One grid cell holds both the content and an empty item of the design
    // size: the cell, and so the window, takes the larger of the two in
    // each direction, for its minimum as for its preferred size.
    auto* floor = new QGridLayout(window);
    floor->setContentsMargins(0, 0, 0, 0);
    floor->setSpacing(0);
    floor->addItem(new QSpacerItem(design.width(), design.height(), QSizePolicy::Minimum,
                                   QSizePolicy::Minimum),
                   0, 0);
    floor->addLayout(content, 0, 0);
    window->resize(window->sizeHint());
}

bool InstallQtTranslation()
{
    auto* translator = new QTranslator(qApp);
    // Korean whatever the system's language: every other text of the
    // program is Korean too.
    if (!translator->load(QStringLiteral("qtbase_ko"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

void RestrictToCp949(QLineEdit* edit)
{
    edit->setValidator(new Cp949Validator(edit));
}

void RestrictToCp949(QPlainTextEdit* edit)
{
    edit->installEventFilter(new Cp949InputFilter(edit));
}

}  // namespace kemsa::ui
