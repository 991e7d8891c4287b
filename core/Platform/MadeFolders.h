#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace halvet {

// The folders made on the way to a folder that is to receive files, so that work which fails
// before it wrote into them can take them away again.
class MadeFolders
{
public:
    // Makes `folder` and its missing parents, each with the mode the umask leaves of 0777, and
    // records those it made. Throws std::filesystem::filesystem_error when one cannot be made,
    // after removing those it had made.
    static MadeFolders make(const QString &folder);

    // Removes the recorded folders that are still empty, deepest first. Never fails.
    void removeEmpty() const;

private:
    QList<QByteArray> m_made; // outermost first
};

} // namespace halvet
