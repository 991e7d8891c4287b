#pragma once

#include <QString>

namespace halvet {

// The folder part of restic's URL-shaped repository addresses ("sftp://…", "s3:http…"). restic
// reads those with a URL parser: it drops everything from a "#" or a "?" on and decodes "%xx".
// A folder name written into such an address raw would therefore name another folder
// ("repo#1" and "repo#2" both become "repo", "%2e%2e" becomes ".."), so it is escaped first.
class ResticURLPath
{
public:
    // The path with "%", "#", "?" and the control characters percent-escaped in every segment;
    // "/" still separates the segments and every other character stays as typed (restic takes
    // blanks and letters outside ASCII as they are), so the address stays readable.
    static QString encode(const QString &path);

    // The folder that restic takes from the rest of an address after its scheme: the text up to
    // the first "#" or "?", percent-decoded. Kept undecoded when an escape is malformed or does
    // not decode to UTF-8.
    static QString decode(const QString &addressPath);

    // Percent-decoding alone; the text unchanged when an escape is malformed or does not decode
    // to UTF-8.
    static QString percentDecodedOrUnchanged(const QString &text);

    // The address without its fragment ("#…") and query ("?…"), which restic ignores.
    static QString withoutQueryAndFragment(const QString &address);
};

} // namespace halvet
