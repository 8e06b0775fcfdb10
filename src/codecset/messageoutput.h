#pragma once

#include <QString>

// Where the installer reports its one outcome. Main thread only.
class TMessageOutput {
public:
    virtual ~TMessageOutput() = default;
    virtual void ShowMessage(const QString& text, const QString& caption) = 0;
};

// A message box with an OK button, no icon and no owner window; returns once the operator has closed it.
// Needs a QApplication.
class TMessageBoxOutput final : public TMessageOutput {
public:
    void ShowMessage(const QString& text, const QString& caption) override;
};

// One line "caption: text" on standard error, for runs without a display.
class TStandardErrorOutput final : public TMessageOutput {
public:
    void ShowMessage(const QString& text, const QString& caption) override;
};
