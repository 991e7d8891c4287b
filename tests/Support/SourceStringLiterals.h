#pragma once

#include <QList>
#include <QString>

namespace halvet::test {

// The string literals of a C++ or QML source text, as the compiler or the QML engine sees them:
// comments are skipped, escapes are read, C++ raw strings and QML's single-quoted and template
// strings count, and literals that follow each other with only blanks or comments between them
// ("a" "b") are joined into one. C++ character literals and digit separators are not strings.
class SourceStringLiterals
{
public:
    enum class Syntax { cpp, qml };

    struct Literal
    {
        int line = 0; // of the literal's first quote, from 1
        QString text;
    };

    static QList<Literal> read(const QString &source, Syntax syntax);
    // The syntax from the file name: .qml and .js are QML, anything else C++.
    static Syntax syntaxOf(const QString &fileName);
};

} // namespace halvet::test
