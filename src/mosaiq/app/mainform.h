#pragma once

#include <QWidget>

class TTextTable;

// The multi-picture client's main window.
//
// Main thread only.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(const TTextTable& texts, QWidget* parent = nullptr);
    ~TMainForm() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    const TTextTable& FTexts;
};
