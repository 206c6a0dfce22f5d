/*
 * Tests the PdfRenderer plugin over a connected pair of in-memory BinaryMessenger ends. The
 * renderer sits on the native end, and call sends open, pageSize, render and close on a
 * MethodChannel bound to the module end, spinning the event loop until the reply comes back. open
 * returns an id and a pageCount. Later calls name the document by that id and a zero-based page,
 * and render returns PNG bytes at the requested width and height. SetUp writes a two-page A4 file
 * whose first page has a black block at its top left, and pdfWithADamagedSecondPage builds a file
 * by hand whose second page entry is not a page. Failures are checked by their error codes.
 */
#include "../host/testapplication.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <engine/methodchannel.h>
#include <gtest/gtest.h>
#include <plugins/pdfrender/pdfrenderer.h>

using namespace qv;
using namespace qv::engine;

namespace {

// A document of two pages whose second page object is a string, not a page.
QByteArray pdfWithADamagedSecondPage()
{
    // Object i in this list becomes object number i + 1, so the page tree lists objects 3 and 5 as
    // its pages, and object 5 is a plain string. Object 4 is the drawing of page 3.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length 20 >>\nstream\n0 0 100 100 re f\nendstream",
        "(not a page)",
    };
    // The header is 9 bytes, so the first object starts at byte offset 9.
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, giving the byte position of its "N 0
        // obj" line, which is what the cross-reference table must list.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table covers objects 0 to 5, six entries, where entry 0 is the free-list head that the
    // format requires.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The trailer's Size matches the six table entries, and startxref gives the byte offset at
    // which the table was appended.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

class PdfRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv::testing::application();
        // The two ends are connected to each other: messages sent on one are handled on the other.
        auto [native, module] = BinaryMessenger::createPair();
        m_native = std::move(native);
        m_module = std::move(module);
        // m_renderer is declared after both messengers, so it is destroyed before the native end
        // it was given.
        m_renderer = std::make_unique<plugins::PdfRenderer>(m_native.get());
        ASSERT_TRUE(m_dir.isValid());
        m_pdf = m_dir.filePath(QStringLiteral("two-pages.pdf"));
        // Nothing is written until the painter and writer go out of scope at the end of SetUp; the
        // painter is declared later, so it ends first and finishes the document.
        QPdfWriter writer(m_pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        // The black rectangle starts at the page origin, the top left, which is what the pixel
        // checks below rely on.
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("second"));
    }

    // The reply handler writes into a local optional, and the event loop is spun until it is
    // filled.
    MethodResult call(const QString &method, const ValueMap &arguments)
    {
        std::optional<MethodResult> result;
        MethodChannel(m_module.get(), QStringLiteral("quorvel/pdf_render"))
            .invokeMethod(method, arguments, [&](const MethodResult &r) { result = r; });
        qv::testing::spinUntil([&] { return result.has_value(); });
        // If the spin gives up before a reply comes, a notImplemented result is returned, so
        // checks fail rather than reading an empty optional.
        return result.value_or(MethodResult::notImplemented());
    }

    std::unique_ptr<BinaryMessenger> m_native;
    std::unique_ptr<BinaryMessenger> m_module;
    std::unique_ptr<plugins::PdfRenderer> m_renderer;
    QTemporaryDir m_dir;
    QString m_pdf;
};

} // namespace

TEST_F(PdfRender, OpensMeasuresAndRendersPages)
{
    const MethodResult opened = call(QStringLiteral("open"), {{QStringLiteral("path"), m_pdf}});
    ASSERT_TRUE(opened.isSuccess()) << opened.error().message.toStdString();
    const qint64 id = opened.value().toMap().value(QStringLiteral("id")).toInt();
    EXPECT_EQ(opened.value().toMap().value(QStringLiteral("pageCount")).toInt(), 2);

    const MethodResult size =
        call(QStringLiteral("pageSize"), {{QStringLiteral("id"), id}, {QStringLiteral("page"), 0}});
    // A4 is about 595 by 842 points; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(size.value().toMap().value(QStringLiteral("width")).toDouble(), 595, 1);
    EXPECT_NEAR(size.value().toMap().value(QStringLiteral("height")).toDouble(), 842, 1);

    const MethodResult page = call(QStringLiteral("render"), {{QStringLiteral("id"), id},
                                                              {QStringLiteral("page"), 0},
                                                              {QStringLiteral("width"), 119},
                                                              {QStringLiteral("height"), 168}});
    ASSERT_TRUE(page.isSuccess());
    const QImage image =
        QImage::fromData(page.value().toMap().value(QStringLiteral("data")).toBytes(), "PNG");
    EXPECT_EQ(image.size(), QSize(119, 168));
    // The black square fills the top left of the first page.
    EXPECT_EQ(QColor(image.pixel(5, 5)).lightness(), 0);

    EXPECT_TRUE(call(QStringLiteral("close"), {{QStringLiteral("id"), id}}).isSuccess());
    // Once closed, the id is no longer known, so even a valid page is refused with no-document.
    EXPECT_EQ(
        call(QStringLiteral("pageSize"), {{QStringLiteral("id"), id}, {QStringLiteral("page"), 0}})
            .error()
            .code,
        QStringLiteral("no-document"));
}

TEST_F(PdfRender, RendersEveryPageOfADocumentOpenedFromItsBytes)
{
    QFile file(m_pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Passing "data" opens the document from the file's bytes in memory instead of from a path.
    const MethodResult opened =
        call(QStringLiteral("open"), {{QStringLiteral("data"), file.readAll()}});
    ASSERT_TRUE(opened.isSuccess()) << opened.error().message.toStdString();
    const qint64 id = opened.value().toMap().value(QStringLiteral("id")).toInt();

    // The pages are read from the bytes only when they are first drawn, after the call that
    // opened the document has returned.
    for (const int page : {1, 0}) {
        const MethodResult rendered =
            call(QStringLiteral("render"), {{QStringLiteral("id"), id},
                                            {QStringLiteral("page"), page},
                                            {QStringLiteral("width"), 119},
                                            {QStringLiteral("height"), 168}});
        ASSERT_TRUE(rendered.isSuccess()) << page;
        const QImage image = QImage::fromData(
            rendered.value().toMap().value(QStringLiteral("data")).toBytes(), "PNG");
        EXPECT_EQ(image.size(), QSize(119, 168)) << page;
        // Only the first page has the black square.
        EXPECT_EQ(image.pixel(5, 5) == qRgb(0, 0, 0), page == 0) << page;
    }
}

TEST_F(PdfRender, APageThatCannotBeReadIsAnError)
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdfWithADamagedSecondPage());
    file.close();
    const MethodResult opened = call(QStringLiteral("open"), {{QStringLiteral("path"), path}});
    ASSERT_TRUE(opened.isSuccess()) << opened.error().message.toStdString();
    const qint64 id = opened.value().toMap().value(QStringLiteral("id")).toInt();
    // open succeeds and reports two pages because the page tree's /Count says 2; the damage shows
    // only when page 1 itself is used.
    ASSERT_EQ(opened.value().toMap().value(QStringLiteral("pageCount")).toInt(), 2);
    const auto render = [&](int page) {
        return call(QStringLiteral("render"), {{QStringLiteral("id"), id},
                                               {QStringLiteral("page"), page},
                                               {QStringLiteral("width"), 50},
                                               {QStringLiteral("height"), 50}});
    };
    // The intact first page still renders, so one bad page does not spoil the whole document.
    EXPECT_TRUE(render(0).isSuccess());
    const MethodResult damaged = render(1);
    EXPECT_FALSE(damaged.isSuccess());
    EXPECT_EQ(damaged.error().code, QStringLiteral("render-failed"));
    const MethodResult size =
        call(QStringLiteral("pageSize"), {{QStringLiteral("id"), id}, {QStringLiteral("page"), 1}});
    // If the call wrongly succeeds, the message shows the width that came back.
    EXPECT_FALSE(size.isSuccess())
        << size.value().toMap().value(QStringLiteral("width")).toDouble();
    // pageSize on the damaged page fails with the same render-failed code as render does.
    EXPECT_EQ(size.error().code, QStringLiteral("render-failed"));
}

TEST_F(PdfRender, RefusesBadDocumentsPagesAndSizes)
{
    // A path that does not exist and bytes that are not a document both fail with open-failed.
    EXPECT_EQ(call(QStringLiteral("open"),
                   {{QStringLiteral("path"), m_dir.filePath(QStringLiteral("none.pdf"))}})
                  .error()
                  .code,
              QStringLiteral("open-failed"));
    EXPECT_EQ(call(QStringLiteral("open"), {{QStringLiteral("data"), QByteArray("not a pdf")}})
                  .error()
                  .code,
              QStringLiteral("open-failed"));

    QFile file(m_pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const MethodResult opened =
        call(QStringLiteral("open"), {{QStringLiteral("data"), file.readAll()}});
    ASSERT_TRUE(opened.isSuccess());
    const qint64 id = opened.value().toMap().value(QStringLiteral("id")).toInt();
    struct Case
    {
        qint64 page, width, height;
    };
    // The rows are one page past the last of two, a negative page, a zero width and a very large
    // height; each must be rejected with invalid-argument.
    const Case cases[] = {{2, 10, 10}, {-1, 10, 10}, {0, 0, 10}, {0, 10, 100000}};
    for (const Case &c : cases) {
        EXPECT_EQ(call(QStringLiteral("render"), {{QStringLiteral("id"), id},
                                                  {QStringLiteral("page"), c.page},
                                                  {QStringLiteral("width"), c.width},
                                                  {QStringLiteral("height"), c.height}})
                      .error()
                      .code,
                  QStringLiteral("invalid-argument"))
            << c.page << " " << c.width << "x" << c.height;
    }
}
