#pragma once

// What stands behind the My Tarvel page (LedgePage.qml): the world section's choices (material,
// light, weather) with their current values, the weather question that a moving weather asks on a
// clear ledge, the setting "Weather only while plugged in", the hint about a placed piece that has
// nothing to eat, and the page's ways out (the market, the Studio). It reads and writes the shared
// stores of LedgePageEnvironment and keeps only the question's pending weather. The list of owned
// pieces is `owned` (OwnedPiecesModel). Main thread.

#include "ledgepage/OwnedPiecesModel.h"
#include "stage/StageController.h"

#include "ObjectManifest.h"
#include "WorldDocument.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>

enum class Weather;

class LedgePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The world document could not be read: the form is disabled (the hint stays live).
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY readOnlyChanged)
    // The name in the hint "<name> has nothing to eat."; empty: no hint.
    Q_PROPERTY(QString hungryPieceName READ hungryPieceName NOTIFY hungryPieceNameChanged)

    // Materials in library order: {index, name, isGlass, material}; the current one's index (-1: none).
    Q_PROPERTY(QVariantList materialChoices READ materialChoices NOTIFY materialsChanged)
    Q_PROPERTY(int materialIndex READ materialIndex NOTIFY materialsChanged)
    Q_PROPERTY(QString materialName READ materialName NOTIFY materialsChanged)
    // Daylight choices {value, title, time, automatic} (the automatic one shows the clock's time).
    Q_PROPERTY(QVariantList daylightChoices READ daylightChoices NOTIFY daylightChanged)
    Q_PROPERTY(int daylightIndex READ daylightIndex NOTIFY daylightChanged)
    Q_PROPERTY(QString daylightTitle READ daylightTitle NOTIFY daylightChanged)
    // Weather choices {value, title}.
    Q_PROPERTY(QVariantList weatherChoices READ weatherChoices CONSTANT)
    Q_PROPERTY(int weatherIndex READ weatherIndex NOTIFY weatherChanged)
    Q_PROPERTY(QString weather READ weather NOTIFY weatherChanged)
    Q_PROPERTY(QString weatherTitle READ weatherTitle NOTIFY weatherChanged)

    // The moving weather waiting for the answer to the weather question (raw value; "" none).
    Q_PROPERTY(QString askedWeather READ askedWeather NOTIFY askedWeatherChanged)
    Q_PROPERTY(QString questionTitle READ questionTitle NOTIFY askedWeatherChanged)
    // The setting "tarvel.world.weatherPluggedInOnly" (default false).
    Q_PROPERTY(bool weatherPluggedInOnly READ weatherPluggedInOnly WRITE setWeatherPluggedInOnly NOTIFY
                   weatherPluggedInOnlyChanged)

    Q_PROPERTY(OwnedPiecesModel* owned READ owned CONSTANT)
    // The live stage for the preview; null without one.
    Q_PROPERTY(StageModel* stage READ stage CONSTANT)
    // The invite pill's QML file; empty: no pill.
    Q_PROPERTY(QUrl invitePill READ invitePill CONSTANT)
    Q_PROPERTY(bool hasInvitePill READ hasInvitePill CONSTANT)

public:
    explicit LedgePageModel(QObject* parent = nullptr);

    bool readOnly() const;
    QString hungryPieceName() const;
    // The hint's piece among placed instances (ledge order) and the known templates: the first
    // whose food need no other placed piece meets, its name for `languages`; none otherwise.
    static std::optional<QString> hungryPieceName(const std::vector<TarvelKit::Instance>& instances,
                                                  const std::map<TarvelKit::ObjectID, TarvelKit::ObjectPackage>& templates,
                                                  const QStringList& languages);

    QVariantList materialChoices() const;
    int materialIndex() const;
    QString materialName() const;
    QVariantList daylightChoices() const;
    int daylightIndex() const;
    QString daylightTitle() const;
    QVariantList weatherChoices() const;
    int weatherIndex() const;
    QString weather() const;
    QString weatherTitle() const;
    QString askedWeather() const;
    QString questionTitle() const;
    bool weatherPluggedInOnly() const;
    void setWeatherPluggedInOnly(bool on);
    OwnedPiecesModel* owned() { return &m_owned; }
    StageModel* stage() const;
    QUrl invitePill() const;
    bool hasInvitePill() const { return !invitePill().isEmpty(); }

    // Called by QML: the tiles' actions.
    Q_INVOKABLE void chooseMaterial(int index);
    Q_INVOKABLE void chooseDaylight(const QString& raw);
    // On a clear ledge a moving weather asks first; any other choice applies at once.
    Q_INVOKABLE void chooseWeather(const QString& raw);
    // The question's answers: the setting is written, the power guard recomputes, then the asked
    // weather is set. Nothing when no weather was asked.
    Q_INVOKABLE void answerWeatherQuestion(bool pluggedInOnly);
    // "Cancel" or any other dismissal: the weather stays.
    Q_INVOKABLE void dismissWeatherQuestion();
    // A material tile's "Remove" (never for glass).
    Q_INVOKABLE void removeMaterial(int index);
    Q_INVOKABLE bool canRemoveMaterial(int index) const;
    // "Find something", "Add More", "Open Market": the Market page.
    Q_INVOKABLE void browse();
    // "Make One": the Studio page and its make-a-pet flow.
    Q_INVOKABLE void make();

    // The height of the "My things" grid for `count` pieces in `width`: the columns of a card
    // grid, rows of the thumbnail's proportions plus 26 for the texts, 20 between rows.
    Q_INVOKABLE static double gridHeight(double width, int count);

signals:
    void readOnlyChanged();
    void hungryPieceNameChanged();
    void materialsChanged();
    void daylightChanged();
    void weatherChanged();
    void askedWeatherChanged();
    void weatherPluggedInOnlyChanged();

private:
    std::optional<Weather> m_askedWeather;
    OwnedPiecesModel m_owned;
};
