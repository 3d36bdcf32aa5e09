/*
 * Holds the stateless text helpers of the check: reading files, turning UTF-16 into UTF-8, folding
 * case, taking paths apart, finding the nearest spelling and listing names. Some build on others:
 * big-endian text is swapped and read as little-endian, and Nearest takes the first of
 * NearestOnes, which ranks by EditDistance. Case folding goes byte by byte and keeps the length,
 * which MediumPathsIn relies on.
 */
#include "medium_text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "os/sim/text.h"

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are.
std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Utf16LeToUtf8(const std::string& bytes) {
  // The casts are needed where char is signed: the byte 0xFF would then be -1 and never equal
  // 0xFF.
  const bool marked = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(bytes[1]) == 0xFE;
  // The code units as they are; the UTF-8 writer joins surrogate pairs.
  os::Text units;
  // Starts after the byte order mark if there is one: FF FE 41 00 gives the single unit 0x0041, an
  // A. An odd last byte is dropped.
  for (std::size_t at = marked ? 2 : 0; at + 1 < bytes.size(); at += 2) {
    units += static_cast<wchar_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return os::sim::ToUtf8(units);
}

std::string Utf16BeToUtf8(std::string bytes) {
  // Swapping turns the mark FE FF into FF FE, so the little-endian reader recognises and skips it.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return Utf16LeToUtf8(bytes);
}

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // For " a b " first is 1 and the last non-blank is 3, so three characters are kept and the inner
  // blank stays.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Lowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Uppered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> MediumPathsIn(const std::string& commandLine, const std::string& folder) {
  std::vector<std::string> paths;
  // The search ignores case, but the paths are cut from the original line. That works because
  // lowering keeps each byte's position.
  const std::string line = Lowered(commandLine), lowerFolder = Lowered(folder);
  for (std::size_t at = line.find(lowerFolder); at != std::string::npos; at = line.find(lowerFolder, at + 1)) {
    // A path in quotes runs to the closing quote, else to the next blank.
    const bool quoted = at > 0 && commandLine[at - 1] == '"';
    std::size_t end = commandLine.find(quoted ? '"' : ' ', at);
    std::string relative = commandLine.substr(at + folder.size(), end == std::string::npos ? std::string::npos
                                                                                           : end - at - folder.size());
    if (!relative.empty()) AddOnce(paths, relative);
  }
  return paths;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // A path that ends in a separator brings at to its size; the part is then empty and the loop
  // breaks. Empty parts and "." are dropped, ".." is kept: a\.\b//c gives a, b, c.
  while (at <= path.size()) {
    std::size_t end = path.find_first_of("\\/", at);
    std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row serves for the whole table: after round i, row[j] is the distance between the first i
  // characters of a and the first j of b. diagonal keeps the value of the previous round that
  // row[j - 1] has just lost. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the
  // distance is 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Nearest(const std::string& text, const std::vector<std::string>& candidates) {
  // Among equally near candidates the earliest wins; no candidates give an empty string.
  auto nearest = NearestOnes(text, candidates);
  return nearest.empty() ? std::string() : nearest.front();
}

std::vector<std::string> NearestOnes(const std::string& text, const std::vector<std::string>& candidates) {
  std::vector<std::string> nearest;
  std::size_t best = std::string::npos;
  for (const auto& candidate : candidates) {
    std::size_t distance = EditDistance(text, candidate);
    // npos is the largest size, so the first candidate always sets best. A nearer one discards
    // those gathered so far, and ties are kept in the order given.
    if (distance < best) best = distance, nearest.clear();
    if (distance == best) AddOnce(nearest, candidate);
  }
  return nearest;
}

std::string OneOf(const std::vector<std::string>& names, const std::string& conjunction) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The test for the first name comes before the one for the last, so a single name gets no
    // conjunction. With "or", a, b and c read "a, b or c".
    text += (k == 0 ? "" : k + 1 == names.size() ? " " + conjunction + " " : ", ") + names[k];
  }
  return text;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}
