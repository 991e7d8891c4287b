/*
 * Finds the notices text by trying a list of paths in order and taking the first file that opens,
 * reads without error and decodes as UTF-8. A file that fails any of these steps is passed over,
 * and the compiled-in notice ends the search, so a caller always gets a text.
 */
#include "ThirdPartyNotices.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace halvet {

namespace {

const QString kRelativePath = QStringLiteral("halvet/THIRD_PARTY_NOTICES.txt");

} // namespace

QStringList ThirdPartyNotices::candidatePaths(const QString &applicationDir)
{
    QStringList paths;
    // applicationDirPath needs an application object, so without one the folder stays empty and
    // its path is left out; joined anyway, it would start at the file system's root. For
    // "/opt/app/bin" the path is "/opt/app/bin/../share/halvet/THIRD_PARTY_NOTICES.txt".
    const QString executableFolder = !applicationDir.isEmpty()      ? applicationDir
                                   : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                                  : QString();
    if (!executableFolder.isEmpty())
        paths << executableFolder + QStringLiteral("/../share/") + kRelativePath;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << folder + QLatin1Char('/') + kRelativePath;
    return paths;
}

QString ThirdPartyNotices::text(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // readAll reports no failure itself and may return only part of the file, so the error
        // state decides whether the bytes count. An empty file is no error and gives an empty
        // text.
        if (file.error() != QFileDevice::NoError)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The QString type matters: decode returns a lazy object, and the conversion does the
        // decoding. With auto, hasError would be asked before any byte was checked.
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            continue;
        return text;
    }
    return builtInNotice();
}

QString ThirdPartyNotices::builtInNotice()
{
    // The pieces join into one string, and only a written \n breaks a line; a piece that ends
    // mid-sentence needs its trailing space.
    return QStringLiteral(
        "restic (https://restic.net | https://github.com/restic/restic)\n"
        "Copyright (c) 2014, Alexander Neumann <alexander@bumpern.de>\n"
        "All rights reserved.\n"
        "\n"
        "Redistribution and use in source and binary forms, with or without modification, are permitted "
        "provided that the following conditions are met:\n"
        "\n"
        "1. Redistributions of source code must retain the above copyright notice, this list of conditions "
        "and the following disclaimer.\n"
        "2. Redistributions in binary form must reproduce the above copyright notice, this list of conditions "
        "and the following disclaimer in the documentation and/or other materials provided with the "
        "distribution.\n"
        "\n"
        "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR "
        "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
        "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR "
        "CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL "
        "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, "
        "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER "
        "IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF "
        "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.");
}

} // namespace halvet
