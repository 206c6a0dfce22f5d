#pragma once

#include <QObject>
#include <QPdfDocument>
#include <engine/methodchannel.h>
#include <map>
#include <memory>

namespace qv::plugins {

/// The open PDF documents of the viewer control and the rendering of their pages.
class PdfRenderer : public QObject
{
    Q_OBJECT
public:
    explicit PdfRenderer(engine::BinaryMessenger *messenger);

    /// The largest side of a rendered page, in pixels.
    static constexpr int maximumSide = 8192;

private:
    void handle(const engine::MethodCall &call, const engine::MethodResponder &responder);
    QPdfDocument *document(const ValueMap &arguments) const;

    engine::MethodChannel m_channel;
    std::map<qint64, std::unique_ptr<QPdfDocument>> m_documents;
    qint64 m_nextId = 1;
};

} // namespace qv::plugins
