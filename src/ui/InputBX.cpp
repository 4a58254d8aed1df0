#include "ui/InputBX.h"

#include "ui/uikit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

#include <cstring>

namespace kemsa {
namespace {

// The answer buffer holds kAnswerMax bytes, so the edit refuses (with a beep)
// what would not fit instead of cutting the answer silently at OK. It keeps
// the edit's CP949 check by asking that validator first.
class ByteLimitValidator : public QValidator {
public:
    ByteLimitValidator(const QValidator* inner, size_t maxBytes, QObject* parent)
        : QValidator(parent), inner_(inner), maxBytes_(maxBytes)
    {
    }

    State validate(QString& input, int& pos) const override
    {
        if (inner_ && inner_->validate(input, pos) == Invalid)
            return Invalid;  // the CP949 check has beeped
        if (ui::Bytes(input).size() > maxBytes_) {
            ui::Beep();
            return Invalid;
        }
        return Acceptable;
    }

private:
    const QValidator* inner_;
    size_t maxBytes_;
};

// Around the edit and the button.
constexpr int kMargin = 4;
// Room a title bar leaves at each of its ends.
constexpr int kTitleMargin = 8;

}  // namespace

TInpf::TInpf(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Inpf"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    InputEdit = new QLineEdit(this);
    InputEdit->setObjectName(QStringLiteral("InputEdit"));
    ui::RestrictToCp949(InputEdit);
    InputEdit->setValidator(new ByteLimitValidator(InputEdit->validator(), kAnswerMax, InputEdit));

    OKBT = new QPushButton(QStringLiteral("OK"), this);
    OKBT->setObjectName(QStringLiteral("OKBT"));
    OKBT->setDefault(true);
    connect(OKBT, &QPushButton::clicked, this, &TInpf::OKBTClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBT);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(2);
    layout->addWidget(InputEdit);
    layout->addLayout(buttons);
    // The design's client size is 194 x 42 for a 12-pixel font.
    ui::SetLayoutOnDesignFloor(this, layout, QSize(194, 42));

    // Enter and Escape act whatever control has the focus.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, &TInpf::OKBTClick);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
}

void TInpf::PreparePrompt(bool mask, const QString& caption, char* buffer)
{
    buffer_ = buffer;
    InputEdit->clear();
    InputEdit->setEchoMode(mask ? QLineEdit::Password : QLineEdit::Normal);
    setWindowTitle(caption);
    // The question is the window's caption, so the window must be wide
    // enough for the title bar to show it whole. The title bar is the
    // window manager's (none under offscreen or a bare X server), so its
    // needs are estimated from the caption in the window's font, bold as
    // most title bars draw it, beside the window's icon and three title
    // buttons about as wide as the bar is high. The answer's edit takes that
    // width, and the window follows it, for a long question as for a short.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int needed =
        QFontMetrics(titleFont).horizontalAdvance(caption) + icon + 3 * titleBar + 2 * kTitleMargin;
    InputEdit->setMinimumWidth(needed - 2 * kMargin);
    resize(sizeHint());
}

void TInpf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    InputEdit->setFocus();
}

void TInpf::ClearAnswer()
{
    InputEdit->clear();
}

void TInpf::OKBTClick()
{
    if (buffer_) {
        // The edit already refuses more than kAnswerMax bytes; the cut is the
        // last guard for text set by other means, and never splits a character.
        const std::string answer = ui::BytesCut(InputEdit->text(), kAnswerMax);
        std::memcpy(buffer_, answer.data(), answer.size());
        buffer_[answer.size()] = '\0';
    }
    accept();
}

}  // namespace kemsa
