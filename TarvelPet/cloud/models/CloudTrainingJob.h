#pragma once

// Training jobs of the generation service.

#include "CloudRecord.h"

#include <QMetaType>

// One step of a job, making one pose or one move.
struct CloudTrainingJobStep {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString status MEMBER status)

public:
    QString id;
    QString kind;                            // "pose", any other word is a move
    QString name;
    QString status;                          // "submitted" and "succeeded" are taken over

    static CloudTrainingJobStep decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudTrainingJobStep& other) const;
};

// What a job was asked for.
struct CloudTrainingJobRequest {
    Q_GADGET
    Q_PROPERTY(QStringList packs MEMBER packs)

public:
    QStringList packs;

    static CloudTrainingJobRequest decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudTrainingJobRequest& other) const;
};

// The state of one training job ("generate/job"). It is compared by nobody; equality is here
// only for tests.
struct CloudTrainingJob {
    Q_GADGET
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(CloudTrainingJobRequest request MEMBER request)
    Q_PROPERTY(QVariantList steps READ stepsForQml)

public:
    using Step = CloudTrainingJobStep;
    using Request = CloudTrainingJobRequest;

    QString status;                          // "open" while it runs
    CloudTrainingJobRequest request;
    std::vector<CloudTrainingJobStep> steps; // possibly empty

    static CloudTrainingJob decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudTrainingJob& other) const;

    // Read by QML (see CloudModels.h).
    QVariantList stepsForQml() const { return cloudVariant(steps); }
};
