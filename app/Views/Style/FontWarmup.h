#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

namespace halvet {

// Readies the fonts of the screens while the GUI thread would otherwise wait (for the main
// window's files to compile at start-up): each font's engine is loaded and the sample's glyphs
// are measured and drawn once, so that the first frame finds them in the thread's font caches.
// A few characters each turn of the event loop, until all are ready or it is stopped.
class FontWarmup : public QObject
{
    Q_OBJECT

public:
    FontWarmup(QList<QFont> fonts, QString sample, QObject *parent = nullptr);

    // The text fonts of the screens: the theme's sizes and weights.
    static QList<QFont> screenFonts(int semiboldWeight);
    // The CJK characters of the given texts (from U+2E80 on: the ideographs and punctuation of a
    // Chinese screen, whose glyphs are the costliest to load), each once; none for English.
    static QString sample(const QString &texts);
    // The texts a screen's state gives its view: its text, map and list properties (its states
    // of other parts are not read, so nothing is made for this).
    static QString textsOf(const QObject *state);

    void start();
    void stop();

private:
    void warmNext();

    QList<QFont> m_fonts;
    QString m_sample;
    qsizetype m_font = 0;
    qsizetype m_offset = 0;
    bool m_running = false;
};

} // namespace halvet
