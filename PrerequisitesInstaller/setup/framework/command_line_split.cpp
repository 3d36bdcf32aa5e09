#include "framework/command_line_split.h"

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

std::vector<os::Text> SplitCommandLine(const os::Text& line) {
  std::vector<os::Text> args;
  std::size_t i = 0;

  // The program name: quoted up to the next quote, else up to the first blank; no
  // escapes.
  os::Text program;
  if (i < line.size() && line[i] == L'"') {
    for (++i; i < line.size() && line[i] != L'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !IsBlank(line[i]); ++i) program += line[i];
  }
  args.push_back(program);

  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    os::Text arg;
    int quotes = 0;  // quotes seen inside the current quoted stretch, as Windows counts them
    std::size_t backslashes = 0;
    while (i < line.size() && (quotes != 0 || !IsBlank(line[i]))) {
      wchar_t c = line[i];
      if (c == L'\\') {
        arg += c;
        ++backslashes;
        ++i;
        continue;
      }
      if (c == L'"') {
        if (backslashes % 2 == 0) {
          // 2n backslashes and a quote: n backslashes, and the quote opens or closes.
          arg.erase(arg.size() - backslashes / 2);
          ++quotes;
        } else {
          // 2n+1 backslashes and a quote: n backslashes and a literal quote.
          arg.erase(arg.size() - backslashes / 2 - 1);
          arg += L'"';
        }
        ++i;
        backslashes = 0;
        // Runs of quotes: every third one is literal.
        while (i < line.size() && line[i] == L'"') {
          if (++quotes == 3) {
            arg += L'"';
            quotes = 0;
          }
          ++i;
        }
        if (quotes == 2) quotes = 0;
        continue;
      }
      arg += c;
      backslashes = 0;
      ++i;
    }
    args.push_back(arg);
  }
  return args;
}

bool NeedsQuotes(const os::Text& parameter) {
  return parameter.empty() || parameter.find_first_of(L" \t\"") != os::Text::npos;
}

os::Text QuoteParameter(const os::Text& parameter) {
  if (!NeedsQuotes(parameter)) return parameter;
  os::Text quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : parameter) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and one more
    // makes the quote itself literal.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}
