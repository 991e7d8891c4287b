/*
 * Loads the module with dlopen on first use and hands out the library object that its entry point
 * returns. shared() and loadError() both go through loaded(), which prefers the override set by
 * loadModuleFrom() to the program's own module. A load yields either a library or an error text,
 * and the program's own result is kept for the rest of the process.
 */
#include "DocumentLibrary.h"

#include "Platform/InstallTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>
#include <mutex>
#include <optional>

namespace halvet {

namespace {

struct Loaded
{
    const DocumentLibrary *library = nullptr;
    QString error;
};

// Where the module lies: beside the installed program (<bin>/../<lib>/halvet), and in the build
// tree for a program that runs from it.
QStringList candidatePaths()
{
    // Resolves links, so a program started through a link looks beside its real file.
    const QString programFolder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    QStringList candidates{QDir::cleanPath(programFolder + QStringLiteral("/" HALVET_DOCUMENTS_RELATIVE_PATH))};
    if (InstallTree::isInBuildTree(programFolder))
        candidates.append(QStringLiteral(HALVET_DOCUMENTS_BUILD_PATH));
    return candidates;
}

Loaded load(const QStringList &paths)
{
    QStringList errors;
    for (const QString &path : paths) {
        // A missing candidate adds no error of its own; the message below names the paths only if
        // no other error was met.
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_NOW makes an unresolved symbol fail here, where the next candidate can be tried,
        // not at a later call.
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            errors.append(QString::fromLocal8Bit(::dlerror()));
            continue;
        }
        const auto entry = reinterpret_cast<HalvetDocumentLibraryEntry>(::dlsym(handle, "halvet_document_library"));
        if (const DocumentLibrary *library = entry ? entry() : nullptr)
            return {library, {}};
        errors.append(path + QStringLiteral(": no document library in it"));
    }
    if (errors.isEmpty())
        errors.append(QStringLiteral("The PDF and QR code module is not installed (looked for %1)")
                          .arg(paths.join(QStringLiteral(", "))));
    return {nullptr, errors.join(QStringLiteral("; "))};
}

std::mutex overrideLock;
// The module loaded from other files than the program's own, while one is asked for.
std::optional<Loaded> overridden;

Loaded loaded()
{
    {
        std::lock_guard guard(overrideLock);
        if (overridden)
            return *overridden;
    }
    // Initialised once, even when several threads arrive together; a failed load is kept too and
    // not tried again.
    static const Loaded module = load(candidatePaths());
    return module;
}

} // namespace

const DocumentLibrary *DocumentLibrary::shared()
{
    return loaded().library;
}

QString DocumentLibrary::loadError()
{
    return loaded().error;
}

void DocumentLibrary::loadModuleFrom(const std::optional<QStringList> &paths)
{
    std::optional<Loaded> module;
    // Loads before taking the lock, so callers of shared() do not wait on it meanwhile.
    if (paths)
        module = load(*paths);
    std::lock_guard guard(overrideLock);
    overridden = std::move(module);
}

} // namespace halvet
