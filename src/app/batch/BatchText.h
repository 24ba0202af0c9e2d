#pragma once
// Texts that pass from the parameter file and the file system into the
// messages and the report: cut without splitting a character, and written
// into the report's XML.

#include <cstddef>
#include <string>
#include <string_view>

// The text's first characters, at most `limit` bytes of them: a cut never
// leaves a part of a character behind.
std::string TextPrefix(std::string_view text, std::size_t limit);

// The text as the report's XML holds it. & < > " become their entities.
// What XML 1.0 in UTF-8 cannot hold is written as \xHH, one per byte with
// two upper-case hex digits, as the scan reader's messages already show a
// control character: bytes that are no UTF-8 (a Latin-1 file name), control
// characters but tab and line feed (a carriage return too, which an XML
// reader would turn into a line feed), and U+FFFE and U+FFFF. Everything
// else, a backslash among it, is written as it is.
std::string ReportXmlText(std::string_view text);
