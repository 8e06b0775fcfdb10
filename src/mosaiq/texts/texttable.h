#pragma once

#include <QString>
#include <QStringList>

namespace mosaiq {

// The multi-picture client's interface texts, entries 0 to 121, and the font
// character set that goes with them. Built in, then partly replaced by the
// branding file; complete before any window exists and never changed after.
// The start-up owns the one table and hands it to each form that shows texts.
//
// A few entries have fixed roles beyond captions: 35 to 86 are the four
// demonstration points of the host list (13 texts each), and 94 to 119 are
// the 26 texts handed to every embedded single-window client.
//
// Any thread may read a table that no one changes; ApplyBranding is for the
// start-up alone.
class TTextTable {
public:
    static constexpr int Count = 122;
    // The character set of the system's default font.
    static constexpr int DefaultCharset = 1;

    static constexpr int Title = 0;
    static constexpr int SplashNotice = 3;
    static constexpr int SplashInfo = 4;
    static constexpr int WaitCaption = 34;
    static constexpr int DemoPointFirst = 35;
    static constexpr int DemoPointTexts = 13;
    static constexpr int DemoPointCount = 4;
    static constexpr int ClientTextFirst = 94;
    static constexpr int ClientTextCount = 26;
    // The name of a demonstration point that is not listed.
    static constexpr char NoDemoName[] = "---No Demo---";

    // The built-in texts; character set 1.
    TTextTable();

    // Entry index; an index outside the table gives an empty text.
    QString Text(int index) const;
    int Charset() const { return FCharset; }

    // Record k replaces entry k; records beyond the table are ignored.
    void ApplyBranding(int charset, const QStringList& records);

private:
    QStringList FTexts;
    int FCharset = DefaultCharset;
};

} // namespace mosaiq
