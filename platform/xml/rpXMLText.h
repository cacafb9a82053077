// The text form of an XML document: our own writer of the form the engine stores, and a reader over
// pugixml that also takes what older files hold (comments, named entities, 8-bit text).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/xml/rpXML.h"

// The header <?xml version="1.0" encoding="utf-8" standalone="no"?>, then ARoot's element tree in
// UTF-8. An item without children is an empty element "<a/>". In attribute values every character
// below 0x20 and each of " & ' < > is a decimal character reference, so every value reads back as
// it was. AAutoIndent puts CR LF after the header and after every tag and indents 2 blanks a level.
// Raises EXMLError for an element or attribute name that is not an XML name.
std::string rpXMLWriteText(const TrpXMLItem& ARoot, bool AAutoIndent);

// Parses the whole of ABytes into a new detached tree of the one root element. The bytes are UTF-8
// when they start with a byte order mark and are valid UTF-8, or when the declaration names
// encoding "utf-8" or has version "1.0" and a standalone attribute (invalid sequences then become
// U+FFFD); otherwise they are legacy 8-bit text in rtl::LegacyCodePage(). Attribute values decode
// decimal and hexadecimal character references (&#0; included) and the five named entities; a
// reference that names no character stays as written. Comments, text, processing instructions and
// the document type are skipped. Of two attributes whose names match, the later value is kept at
// the earlier place. Raises EXMLError on malformed text, a NUL byte, or no or more than one root.
std::unique_ptr<TrpXMLItem> rpXMLReadText(std::string_view ABytes);
