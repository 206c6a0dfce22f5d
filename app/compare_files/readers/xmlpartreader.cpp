/*
 * Wraps QXmlStreamReader for one named package part, with namespace processing on, and turns a DTD
 * or an unresolved entity into a parse error. The element helpers assume the reader stands on a
 * start element and stop on its matching end. errorText adds the part name and the position.
 */
#include "xmlpartreader.h"

namespace qv::readers {

XmlPartReader::XmlPartReader(const QString &partName, const QByteArray &xml)
    : m_partName(partName)
    , m_xml(xml)
{
    m_xml.setNamespaceProcessing(true);
}

QXmlStreamReader::TokenType XmlPartReader::next()
{
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::DTD)
        m_xml.raiseError(QStringLiteral("document type declarations are not accepted"));
    else if (token == QXmlStreamReader::EntityReference)
        m_xml.raiseError(QStringLiteral("unknown entity &%1;").arg(m_xml.name()));
    return m_xml.tokenType();
}

bool XmlPartReader::nextChildElement()
{
    while (!atEnd()) {
        next();
        if (m_xml.isStartElement())
            return true;
        // An end element here is the parent's own end, so the parent is finished.
        if (m_xml.isEndElement())
            return false;
    }
    return false;
}

void XmlPartReader::skipElement()
{
    int depth = 1;
    while (depth > 0 && !atEnd()) {
        next();
        if (m_xml.isStartElement())
            ++depth;
        else if (m_xml.isEndElement())
            --depth;
    }
}

QString XmlPartReader::readText()
{
    QString result;
    int depth = 1;
    // Uses the same depth count as skipElement but collects text at every depth: <t>a<r>b</r>c</t>
    // gives "abc".
    while (depth > 0 && !atEnd()) {
        next();
        if (m_xml.isStartElement())
            ++depth;
        else if (m_xml.isEndElement())
            --depth;
        else if (m_xml.isCharacters())
            result += m_xml.text();
    }
    return result;
}

QString XmlPartReader::errorText() const
{
    QString reason = m_xml.errorString();
    // Drops a trailing full stop so the reason reads on inside the sentence.
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return QStringLiteral("the part %1 is damaged: %2 (line %3, column %4)")
        .arg(m_partName, reason, QString::number(m_xml.lineNumber()),
             QString::number(m_xml.columnNumber()));
}

} // namespace qv::readers
