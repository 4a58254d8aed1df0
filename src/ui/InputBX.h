// The input prompt: one line of text, masked for passwords, written into a
// buffer the caller owns. Shown modally (exec()) by the main window and the
// setup dialog.
#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>

class QLineEdit;
class QPushButton;

namespace kemsa {

class TInpf : public QDialog {
    Q_OBJECT
public:
    // The caller's buffer: kBufferSize bytes, at most kAnswerMax bytes of
    // CP949 text and a terminating zero.
    static constexpr size_t kBufferSize = 256;
    static constexpr size_t kAnswerMax = kBufferSize - 1;

    explicit TInpf(QWidget* owner = nullptr);

    // Remembers `buffer` (kBufferSize bytes, owned by the caller, who empties
    // it first), empties the edit, masks it when `mask` is set and makes
    // `caption` the window title. OK or Enter then writes the answer into
    // `buffer`; Escape leaves it as it is.
    void PreparePrompt(bool mask, const QString& caption, char* buffer);
    // Empties the edit, so that an answer (a password) does not stay in it
    // until the next question.
    void ClearAnswer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKBTClick();

    QLineEdit* InputEdit = nullptr;
    QPushButton* OKBT = nullptr;

    char* buffer_ = nullptr;
};

}  // namespace kemsa
