// The setup log's name for one run: a copy started in the same second as another that
// still runs writes a log of its own instead of interleaving with it.
#pragma once

#include <memory>

#include "os/system.h"

// The start of the names of a run's log and its record in the temporary folder, from
// the program's file name: the name without its extension, blanks made underscores,
// and "_" ("Setup_" for "Setup.exe"; the date and time follow).
os::Text RunLogPrefix(const os::Text& programName);
// `path` when no running copy holds that name, else the first of the names with "_2",
// "_3", ... before ".log" that none holds (each cut to `capacity` - 1 characters).
// `hold` keeps the chosen name for this run; when names cannot be held at all, `path`.
os::Text HoldRunLogName(const os::Text& path, std::size_t capacity, std::unique_ptr<os::IHeldName>& hold);
