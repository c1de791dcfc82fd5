#pragma once

#include <QString>

// Decodes "%XX" escapes (each to the one UTF-16 unit of that code; no multi-byte decoding) and "+"
// to a space. A "%" not followed by two hex digits throws EConvertError.
QString UrlDecode(const QString& Text);

// Url up to and including its last character that occurs in Delimiters (empty when none occurs),
// decoded. Callers pass "/".
QString ExtractUrlPath(const QString& Url, const QString& Delimiters);
// Url after its last character that occurs in Delimiters (all of it when none occurs), decoded.
QString ExtractUrlFileName(const QString& Url, const QString& Delimiters);
