#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace halvet {

// Where a text of several lines should wrap so that it reads as a reader expects: its lines of
// about one length, so that no word or character is left alone on the last one, and a path or an
// address starting a line of its own after a space instead of breaking after its first "/". A
// text label asks it for the width to wrap in and leaves the rest of its width empty.
class LineBalance : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The width, at most `width`, in which `text` wraps (`wrapMode` as Text.wrapMode) in as
    // few lines as in the whole width, and no more than `maximumLineCount` of them (0: no
    // limit), with lines as even as they can be and no path broken where a space before it
    // was free. The whole width for a text of one line, a text cut after its last allowed
    // line (it keeps all its room for what it shows) or when nothing narrower keeps the lines.
    Q_INVOKABLE static qreal wrapWidth(const QString &text, const QFont &font, qreal width, int wrapMode,
                                       int maximumLineCount = 0);
    // The text to draw for `text` where a line may not end inside a path or an address that
    // follows a space: a word joiner (U+2060, drawn as nothing) after each of its "/", so that the
    // line breaks at the space before it. A path longer than a line still breaks where it must
    // in a text that wraps anywhere. A short quoted name ('Keep 7d · 4w · 6m', 「编辑计划…」) is
    // kept whole the same way, and two ideographs beside a space or a full-width mark stay
    // together. For texts the user cannot select or copy.
    Q_INVOKABLE static QString keepingPathsWhole(const QString &text);
    // `text` with each " · " at which it must wrap in `width` turned into a line break, so that
    // its parts ("Cloud archive · Credentials needed") start lines of their own instead of a
    // line ending or starting on the separator. As it is when it fits on one line.
    Q_INVOKABLE static QString breakingAtSeparators(const QString &text, const QFont &font, qreal width);

private:
    // wrapWidth() without the answers kept.
    static qreal fittedWidth(const QString &text, const QFont &font, qreal width, int wrapMode, int maximumLineCount);
};

} // namespace halvet
