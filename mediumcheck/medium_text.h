// Text helpers of the medium checker: encodings, paths in command lines, nearness.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A whole file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
// UTF-16LE bytes (a leading byte-order mark dropped) as UTF-8.
std::string Utf16LeToUtf8(const std::string& bytes);
// UTF-16BE bytes (without their byte-order mark) as UTF-8.
std::string Utf16BeToUtf8(std::string bytes);
std::string Trimmed(const std::string& text);
std::string Lowered(std::string text);
std::string Uppered(std::string text);
// The paths below `folder` (a Windows folder ending in a backslash) that a command line
// names, each relative to the folder: a quoted one to its closing quote, another to the
// next blank.
std::vector<std::string> MediumPathsIn(const std::string& commandLine, const std::string& folder);
// A Windows relative path's parts ("\\" or "/" between them).
std::vector<std::string> SplitPath(const std::string& path);
// The number of single-character edits that turn one text into the other.
std::size_t EditDistance(const std::string& a, const std::string& b);
// Of `candidates`, the first of those fewest edits away from `text`.
std::string Nearest(const std::string& text, const std::vector<std::string>& candidates);
// All of `candidates` that are fewest edits away from `text`, in their order.
std::vector<std::string> NearestOnes(const std::string& text, const std::vector<std::string>& candidates);
// "a", "a or b", "a, b or c"; with `conjunction` "and": "a, b and c".
std::string OneOf(const std::vector<std::string>& names, const std::string& conjunction = "or");

// `value` added at the end of `values` unless it is there already.
template <typename T>
void AddOnce(std::vector<T>& values, const T& value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

// The texts joined by ", ".
std::string Joined(const std::vector<std::string>& parts);

// Texts gathered under keys, the keys and each key's texts once and in the order first
// seen.
struct Gathered {
  std::vector<std::string> keys;
  std::map<std::string, std::vector<std::string>> texts;
  void Add(const std::string& key, const std::string& text) {
    if (!texts.count(key)) keys.push_back(key);
    AddOnce(texts[key], text);
  }
};
