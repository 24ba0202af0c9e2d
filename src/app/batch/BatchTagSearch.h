#pragma once
// Values of a batch parameter file: plain text in which each value stands
// between an opening and a closing tag named after its key, as in
// "<Model>cofs</Model>". There is no root element, no attribute and no
// nesting; everything outside the tags is ignored.

#include <cstddef>
#include <string>
#include <vector>

// The whole content of a text file, with Windows line ends ("\r\n") read as
// single line feeds, so that files written on either system read alike.
// False, with text untouched, when the file cannot be opened or read, is no
// regular file (a folder, a device, a FIFO) or is larger than
// BatchParameterFileBound; problem, when given, then says why in a few words.
bool ReadWholeFile(const std::string& path, std::string& text, std::string* problem = nullptr);
// Why the text is not UTF-8 (ASCII being part of it): the byte order mark
// of UTF-16 or UTF-32, or the line and byte of the first NUL byte or
// invalid sequence; empty for UTF-8 text, with or without its byte order
// mark.
std::string NotUtf8TextProblem(const std::string& text);

// The largest parameter file read: a thousand scan paths fit many times.
inline constexpr std::size_t BatchParameterFileBound = std::size_t{4} << 20;

// The outputs a tag search fills; each one is filled only when given.
struct TagValueOutputs {
  std::string* text = nullptr;  // the value verbatim, white space kept
  float* real = nullptr;        // the leading decimal number
  int* integer = nullptr;       // the same number truncated toward zero
  bool* boolean = nullptr;      // "TRUE"/"true" anywhere, else "FALSE"/"false"
};

// Reads the value of key from fileText, or, without a text, from the file
// fileName. Tags are matched whole: "<Bottom>" never matches "<BottomFitted>".
// Returns true when the key's opening tag, its closing tag and every value
// asked for could be read; then every given output holds its value, otherwise
// none of them has changed. A value is refused when it asks for a boolean and
// holds none of the four words, when it asks for a number and does not start
// with one, or when its number does not fit the output (beyond a float's
// range, outside 32-bit integers, infinite or not a number).
// When the opening tag appears again after the closing tag, the call fails
// and *duplicateTag (when given) is set; it is never cleared here.
bool XmlTagValue(const std::string* fileText, const std::string& fileName, const std::string& key,
                 const TagValueOutputs& outputs, bool* duplicateTag = nullptr);

// One key of a parameter file with its value as written.
struct BatchElement {
  // The key's own spelling (see BatchKeys.h): "Meniscus" for <meniscus>;
  // "ScanFilePath3" for <scanfilepath3>.
  std::string key;
  std::string value;
};

// Reads every key of a parameter file's text, in file order. Text outside
// the tags is ignored, and so are an XML declaration, comments and one or
// more elements of any name that only wrap keys. False, with problem
// saying what (naming the key) for the first of these: a key that is not
// known (with the known key nearest to it), a key without its closing tag,
// a key given twice (in any letter case), a tag with attributes or blanks,
// a closing tag without its opening tag. elements then still holds every
// other key (none of a key given twice), for the report of the refusal.
// The cost grows with the text's length alone, however its elements nest.
bool ReadBatchElements(const std::string& text, std::vector<BatchElement>& elements,
                       std::string& problem);

// Whether value holds one decimal number and blanks around it, nothing
// else (no decimal comma, no unit).
bool IsWholeNumber(const std::string& value);

// Converts a value as XmlTagValue does; false, with every output
// untouched, when any output cannot be filled.
bool ConvertTagValue(const std::string& value, const TagValueOutputs& outputs);
