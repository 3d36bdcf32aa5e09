// The bytes of ruvuvara.xml as text, decoded as the system's parser decodes them: a
// byte-order mark decides, else UTF-16 recognised by its first character, else the
// declared encoding (UTF-8 when none is declared). Also the way back, so that a file
// changed here keeps its encoding.
#pragma once

#include <string>

struct XmlBytes {
  enum class Form { Utf8, Utf16Le, Utf16Be, Declared };
  Form form = Form::Utf8;
  std::string byteOrderMark;  // as the file has it, empty when none
  std::string declared;       // the declared encoding, lower case, for Form::Declared
  std::string text;           // UTF-8, without the byte-order mark
  // Empty when the bytes hold the encoding; else what is wrong, with `badOffset` the
  // offset in the bytes where it shows.
  std::string problem;
  std::size_t badOffset = 0;
  // The system's parser refuses the bytes though nothing above is wrong with them: it
  // does not know the declared character set by that name (`problem` is the name).
  bool parserRefuses = false;
};

// The text is the simulated machine's parser's own decoding of the bytes; the form,
// mark and the place of a bad byte are found here for the findings and for writing
// the file back.
XmlBytes DecodeXmlBytes(const std::string& bytes);
// `text` (UTF-8) in the form and with the byte-order mark `like` came in.
std::string EncodeXmlText(const std::string& text, const XmlBytes& like);

// Offset of the first byte that is not part of well-formed UTF-8; npos when there is none.
std::size_t FirstInvalidUtf8(const std::string& bytes);
// Windows-1252 bytes as UTF-8; the five bytes that code page leaves undefined stand for
// the control characters of the same number, as Windows converts them.
std::string Windows1252ToUtf8(const std::string& bytes);
