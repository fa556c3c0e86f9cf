#pragma once

// The picture behind StandIn.qml: the still thumbnail of an installed piece, multiplied by a coat
// colour of the sample data (SocialSample::coats()). The software renderer draws no shader, so the
// tinted picture is made here once per picture and coat and kept, as TarvelIcon keeps its tinted
// icons. A look that is not installed draws nothing. Main thread.

#include "ObjectID.h"
#include "ObjectPackage.h"
#include "life/ObjectPictures.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class StandInPicture : public ObjectPicture {
    Q_OBJECT
    QML_ELEMENT
    // The piece whose picture is shown ("tarvel/duck").
    Q_PROPERTY(QString look READ look WRITE setLook NOTIFY lookChanged)
    // An index into the coat colours, taken modulo their number.
    Q_PROPERTY(int coat READ coat WRITE setCoat NOTIFY coatChanged)

public:
    // Where a look's installed template is found; empty: the shared shelf's templates.
    using Templates = std::function<std::optional<TarvelKit::ObjectPackage>(const TarvelKit::ObjectID&)>;
    static Templates& templates();

    explicit StandInPicture(QQuickItem* parent = nullptr);

    QString look() const { return m_look; }
    void setLook(const QString& look);
    int coat() const { return m_coat; }
    void setCoat(int coat);

    // `picture` with each colour channel multiplied by `colour`'s, alpha kept; white returns it as
    // it is. Kept for the same picture and colour while the picture lives.
    static QImage tinted(const QImage& picture, const QColor& colour);

signals:
    void lookChanged();
    void coatChanged();

protected:
    QImage pictureOf(const QString& stillPath) const override;

private:
    void resolve();

    QString m_look;
    int m_coat = 0;
};
