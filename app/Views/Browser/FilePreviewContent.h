#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace halvet {

// What the preview window shows of one file: its pages as pictures (a picture file is one page,
// a PDF up to kMaximumPages), its text, or nothing that can be shown. The file comes out of a
// backup and may be anything: every reading is bounded (bytes of text, pixels of a page, pages).
struct FilePreviewContent
{
    enum class Kind {
        image,
        pdf,
        text,
        noPreview,
    };

    Kind kind = Kind::noPreview;
    QList<QImage> pages;
    QString text;
    // The text is the beginning of a longer file.
    bool textIsTruncated = false;

    static constexpr qint64 kMaximumTextBytes = 1024 * 1024;
    static constexpr int kMaximumPages = 20;
    // Longest side of a picture or a rendered page, in pixels.
    static constexpr int kMaximumPageSide = 2400;

    // Reads the file; any thread. A file that cannot be read gives noPreview.
    static FilePreviewContent load(const QString &fileURL);
};

} // namespace halvet
