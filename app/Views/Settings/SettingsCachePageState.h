#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the settings window's cache page: the size of restic's cache folder, the cap
// slider and the clean button. While the slider is dragged only its label follows; the cap is
// applied once, when the slider is released, so a drag through small values never trims the
// cache on the way.
class SettingsCachePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window gives the cache page its state.")

    Q_PROPERTY(QString groupTitle READ groupTitle NOTIFY changed)
    Q_PROPERTY(QString usageTitle READ usageTitle NOTIFY changed)
    Q_PROPERTY(QString cacheFolder READ cacheFolder NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString capTitle READ capTitle NOTIFY changed)
    Q_PROPERTY(QString capText READ capText NOTIFY changed)
    Q_PROPERTY(int sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(int sliderMinimum READ sliderMinimum CONSTANT)
    Q_PROPERTY(int sliderMaximum READ sliderMaximum CONSTANT)
    Q_PROPERTY(QString cleanTitle READ cleanTitle NOTIFY changed)
    Q_PROPERTY(QString cleanCaption READ cleanCaption NOTIFY changed)
    Q_PROPERTY(QString cleanButtonText READ cleanButtonText NOTIFY changed)

public:
    static constexpr int minimumCapGB = 1;
    static constexpr int maximumCapGB = 20;

    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        qint64 cacheSizeBytes = 0;
        int cacheCapGB = 4;
        QString cacheFolder; // where restic's cache really lies, shown with "~" for the home folder

        bool operator==(const Inputs &) const = default;
    };
    struct Actions
    {
        std::function<void(int)> updateCacheCapGB;
        std::function<void()> purgeCache;
    };

    explicit SettingsCachePageState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString groupTitle() const;
    QString usageTitle() const;
    QString cacheFolder() const;
    QString sizeText() const;
    QString capTitle() const;
    // The cap being dragged to, else the stored cap (shown as stored even above the slider's end).
    QString capText() const;
    int sliderValue() const;
    int sliderMinimum() const { return minimumCapGB; }
    int sliderMaximum() const { return maximumCapGB; }
    QString cleanTitle() const;
    QString cleanCaption() const;
    QString cleanButtonText() const;

    // The slider's value while the user drags it: only the label follows.
    Q_INVOKABLE void sliderMoved(double value);
    // The slider let go (or moved by the keyboard): the cap is applied once.
    Q_INVOKABLE void sliderReleased(double value);
    Q_INVOKABLE void clean();

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};
    static int capFromSlider(double value);

    Inputs m_inputs;
    Actions m_actions;
    std::optional<int> m_draggedCap;
};

} // namespace halvet
