/*
 * Delivers a captioned message in a modal box or on standard error.
 */
#include "codecset/messageoutput.h"

#include <QMessageBox>

#include <cstdio>

void TMessageBoxOutput::ShowMessage(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

void TStandardErrorOutput::ShowMessage(const QString& text, const QString& caption) {
    // The texts are arguments, not the format, so a percent sign in them prints unchanged.
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    std::fflush(stderr);
}
