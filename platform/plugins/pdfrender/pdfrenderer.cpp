#include "pdfrenderer.h"

#include <QBuffer>
#include <QImage>

namespace qv::plugins {

namespace {

QString loadError(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("The file was not found.");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("The file is not a PDF document.");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("The document is protected by a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("The document's protection is not supported.");
    default:
        return QStringLiteral("The document cannot be read.");
    }
}

} // namespace

PdfRenderer::PdfRenderer(engine::BinaryMessenger *messenger)
    : m_channel(messenger, QStringLiteral("quorvel/pdf_render"))
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResponder &responder) {
            handle(call, responder);
        });
}

QPdfDocument *PdfRenderer::document(const ValueMap &arguments) const
{
    const auto it = m_documents.find(arguments.value(QStringLiteral("id")).toInt());
    return it == m_documents.end() ? nullptr : it->second.get();
}

void PdfRenderer::handle(const engine::MethodCall &call, const engine::MethodResponder &r)
{
    const ValueMap arguments = call.arguments.toMap();
    if (call.method == QLatin1String("open")) {
        auto pdf = std::make_unique<QPdfDocument>();
        QPdfDocument::Error error = QPdfDocument::Error::None;
        if (arguments.contains(QStringLiteral("data"))) {
            // The document reads its pages from the device whenever they are drawn, so the
            // bytes go with it.
            auto *buffer = new QBuffer(pdf.get());
            buffer->setData(arguments.value(QStringLiteral("data")).toBytes());
            buffer->open(QIODevice::ReadOnly);
            pdf->load(buffer);
            error = pdf->error();
            if (pdf->status() != QPdfDocument::Status::Ready && error == QPdfDocument::Error::None)
                error = QPdfDocument::Error::InvalidFileFormat;
        } else {
            error = pdf->load(arguments.value(QStringLiteral("path")).toString());
        }
        if (error != QPdfDocument::Error::None) {
            r.error(QStringLiteral("open-failed"), loadError(error));
            return;
        }
        const qint64 id = m_nextId++;
        const int pages = pdf->pageCount();
        m_documents.emplace(id, std::move(pdf));
        r.success(ValueMap{{QStringLiteral("id"), id}, {QStringLiteral("pageCount"), pages}});
        return;
    }
    if (call.method == QLatin1String("close")) {
        m_documents.erase(arguments.value(QStringLiteral("id")).toInt());
        r.success();
        return;
    }
    if (call.method != QLatin1String("pageSize") && call.method != QLatin1String("render")) {
        r.notImplemented();
        return;
    }
    QPdfDocument *pdf = document(arguments);
    if (!pdf) {
        r.error(QStringLiteral("no-document"), QStringLiteral("No such open document."));
        return;
    }
    const qint64 page = arguments.value(QStringLiteral("page")).toInt();
    if (page < 0 || page >= pdf->pageCount()) {
        r.error(QStringLiteral("invalid-argument"), QStringLiteral("No such page."));
        return;
    }
    if (call.method == QLatin1String("pageSize")) {
        const QSizeF size = pdf->pagePointSize(int(page));
        // A damaged page measures -1 by -1.
        if (size.isEmpty()) {
            r.error(QStringLiteral("render-failed"), QStringLiteral("The page cannot be read."));
            return;
        }
        r.success(ValueMap{{QStringLiteral("width"), size.width()},
                           {QStringLiteral("height"), size.height()}});
        return;
    }
    const qint64 width = arguments.value(QStringLiteral("width")).toInt();
    const qint64 height = arguments.value(QStringLiteral("height")).toInt();
    if (width < 1 || height < 1 || width > maximumSide || height > maximumSide) {
        r.error(QStringLiteral("invalid-argument"),
                QStringLiteral("The page size must be 1 to %1 pixels a side.").arg(maximumSide));
        return;
    }
    const QImage image = pdf->render(int(page), QSize(int(width), int(height)));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    // A damaged page draws as no image at all, which is no page to show.
    if (image.isNull() || !image.save(&out, "PNG")) {
        r.error(QStringLiteral("render-failed"), QStringLiteral("The page cannot be drawn."));
        return;
    }
    r.success(ValueMap{{QStringLiteral("width"), image.width()},
                       {QStringLiteral("height"), image.height()},
                       {QStringLiteral("data"), png}});
}

} // namespace qv::plugins
