// One open request to the desktop's screenshot portal: it waits for the request's Response
// signal and hands on the picture or the reason there is none, then goes.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace zephos {

class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(std::function<void(QImage, QString)> done, QObject* parent)
        : QObject(parent), done_(std::move(done)) {}
    void finish(const QImage& image, const QString& why);

public slots:
    void response(uint code, const QVariantMap& results);

private:
    std::function<void(QImage, QString)> done_;
    bool finished_ = false;
};

}  // namespace zephos
