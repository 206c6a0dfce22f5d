#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace qv::readers {

/// A QXmlStreamReader over one part of an untrusted package.
///
/// Package parts never need a document type declaration, so one is refused outright: that
/// shuts out entity-expansion bombs and external entities alike.
class XmlPartReader
{
public:
    XmlPartReader(const QString &partName, const QByteArray &xml);

    /// The next token; a DTD or an entity the parser could not resolve ends the read with an
    /// error.
    QXmlStreamReader::TokenType next();

    /// Moves to the next start element inside the current element; false at its end, at the
    /// end of the document or on an error.
    bool nextChildElement();

    /// Passes over the rest of the current element.
    void skipElement();

    /// The character data inside the current element, child elements' text included; ends on
    /// the element's end.
    QString readText();

    QStringView name() const { return m_xml.name(); }
    QStringView namespaceUri() const { return m_xml.namespaceUri(); }
    const QXmlStreamAttributes attributes() const { return m_xml.attributes(); }
    bool isStartElement() const { return m_xml.isStartElement(); }
    bool isEndElement() const { return m_xml.isEndElement(); }
    bool isCharacters() const { return m_xml.isCharacters(); }
    QStringView text() const { return m_xml.text(); }

    bool atEnd() const { return m_xml.atEnd() || m_xml.hasError(); }
    bool hasError() const { return m_xml.hasError(); }
    void raiseError(const QString &message) { m_xml.raiseError(message); }

    /// "the part <name> is damaged: <reason> (line L, column C)".
    QString errorText() const;

private:
    QString m_partName;
    QXmlStreamReader m_xml;
};

} // namespace qv::readers
